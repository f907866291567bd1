// Shared helpers of the real-window scenarios, put in front of each scenario file by
// run_scenario.sh (and the page side of the bridge, support/page.js, in front of both by the
// launcher); the program (test build) adds the result to the page at document end.
//
// A scenario is one script:
//   scenario(async (ui) => {
//     const step = ui.step();                          // "start" on the first load
//     if (step === "start") {
//       ui.check("title", document.title, "Corvela — Image Resizer");
//       return ui.next("dark", '{"theme":"dark"}');    // reload with this stored settings text
//     }
//     if (step === "dark") {
//       await ui.waitFor(() => document.querySelector("header"), 5000);
//       await ui.outside();                            // the scenario's .sh takes its next action
//       await ui.waitFor(() => matchMedia("(prefers-color-scheme: dark)").matches);
//       ui.check("...", actual, expected);
//       return ui.finish();                           // screenshot (OUT_DIR/<name>.png), then exit
//     }
//   });
// ui.invoke(name, args) and ui.service(name, args) call the real backend and services;
// ui.click(element) clicks through the DOM; ui.exists(path) and ui.appears(path) ask the backend
// whether a file is there (what an outside script leaves); checks compare JSON texts. Results and the step
// survive reloads in sessionStorage. Everything must end in ui.finish(); an exception ends the
// run as a failed check.
(function () {
  const results = JSON.parse(sessionStorage.getItem("kiv-ui-results") || "[]");
  // Whatever the page's policy blocks while the scenario runs: every screen must work without.
  const blocked = JSON.parse(sessionStorage.getItem("kiv-ui-blocked") || "[]");
  document.addEventListener("securitypolicyviolation", (e) => blocked.push(e.effectiveDirective + " " + e.blockedURI));
  const ui = {
    invoke: page.invoke,
    service: page.service,
    sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
    async waitFor(cond, ms = 5000) {
      const until = Date.now() + ms;
      let v = cond();
      while (!v && Date.now() < until) {
        await new Promise((r) => setTimeout(r, 25));
        v = cond();
      }
      return v;
    },
    check(name, actual, expected) {
      const ok = JSON.stringify(actual) === JSON.stringify(expected);
      results.push({ name, ok, actual, expected });
      return ok;
    },
    /**
     * Whether something is at the path: scan_folder answers a file that is no image with an empty
     * list, and refuses a missing path (any other refusal is answered as its text).
     */
    async exists(path) {
      try {
        await page.invoke("scan_folder", { path, recursive: false });
        return true;
      } catch (e) {
        return /^Error: path does not exist/.test(String(e)) ? false : String(e);
      }
    },
    /** Whether something comes to be at the path within five seconds. */
    async appears(path) {
      for (let i = 0; i < 100; i++) {
        if ((await ui.exists(path)) === true) return true;
        await ui.sleep(50);
      }
      return false;
    },
    step: () => sessionStorage.getItem("kiv-ui-step") || "start",
    /** Reloads the page at the next step; settingsText replaces the stored settings (null removes them). */
    next(step, settingsText) {
      sessionStorage.setItem("kiv-ui-results", JSON.stringify(results));
      sessionStorage.setItem("kiv-ui-blocked", JSON.stringify(blocked));
      sessionStorage.setItem("kiv-ui-step", step);
      if (settingsText === null) localStorage.removeItem("kiv.settings.v1");
      else if (settingsText !== undefined) localStorage.setItem("kiv.settings.v1", settingsText);
      location.reload();
    },
    /**
     * Signals the scenario's outside script (<name>.sh, waiting in wait_ready) to take its next
     * action; wait for that action's effect with waitFor.
     */
    outside: () => ui.invoke("__test_ready"),
    click(el) {
      el.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, view: window }));
    },
    async finish() {
      ui.check("the page's policy blocked nothing", blocked, []);
      const lines = results.map((r) =>
        (r.ok ? "ok   " : "FAIL ") + r.name +
        (r.ok ? "" : "\n       got      " + JSON.stringify(r.actual) + "\n       expected " + JSON.stringify(r.expected)));
      // Let the last frame paint before the screenshot.
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      await ui.invoke("__test_done", { ok: results.length > 0 && results.every((r) => r.ok), report: lines.join("\n") });
    },
  };
  window.scenario = async (body) => {
    try {
      await body(ui);
    } catch (e) {
      ui.check("the scenario ran to its end", String(e && e.stack ? e.stack : e), "no exception");
      await ui.finish();
    }
  };
})();
