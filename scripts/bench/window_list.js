// Page script of scripts/bench/window_list.sh, injected into the test build of the program: lists
// a dropped folder of 1,000 files, rests at the top of the list and then at its bottom, times
// keystrokes in the search box until the frame after them, and then rests with the pointer over
// each scrolling area in turn (the file list, the options column, an open help page, an open
// settings tab). The folder comes through __test_env. The page tells the outside script what to
// do through __test_ready's note: "measure WHERE" (take the processor time now) or
// "pointer X Y" (move the real pointer to that point of the window).
// page.invoke comes from kiv-gui/desktop/tests/support/page.js, which the launcher puts first.
(async function () {
  const { invoke } = page;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const waitFor = async (cond, ms) => {
    const until = performance.now() + ms;
    while (!cond() && performance.now() < until) await sleep(50);
    return cond();
  };
  const rest = 6000; // the outside script measures 5 s of it
  const windows = 3; // rests in a row at each place
  const measure = async (where) => {
    for (let i = 0; i < windows; i++) {
      await invoke("__test_ready", { note: "measure " + where }); // taken while the page rests
      await sleep(rest);
    }
  };
  const afterFrames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  // The real pointer comes to rest in the middle of the element; true once the page has seen it
  // arrive there.
  const pointTo = async (element) => {
    const box = element.getBoundingClientRect();
    let arrived = false;
    const seen = (e) => {
      if (element.contains(e.target)) arrived = true;
    };
    window.addEventListener("mousemove", seen, true);
    await invoke("__test_ready", {
      note: "pointer " + Math.round(box.left + box.width / 2) + " " + Math.round(box.top + box.height / 2),
    });
    // A move the page did not see as an event still shows as the element's hover state.
    await waitFor(() => arrived || element.matches(":hover"), 5000);
    arrived ||= element.matches(":hover");
    window.removeEventListener("mousemove", seen, true);
    return arrived;
  };
  // Of a dialog's choices, the one whose scrolling area overflows the most, chosen; its overflow.
  const mostOverflowing = async (choices, area) => {
    let best = null;
    let most = -1;
    for (const choice of choices) {
      choice.click();
      await afterFrames();
      const a = area();
      const over = a ? a.scrollHeight - a.clientHeight : -1;
      if (over > most) [best, most] = [choice, over];
    }
    best?.click();
    await afterFrames();
    return { label: best?.textContent.trim() || "", overflow: most };
  };
  // The listed files, as the counter line says (a long list draws only the rows near view).
  const listed = () => {
    const m = /·\s*(\d+)/.exec(document.querySelector('[data-testid="file-count"]')?.textContent || "");
    return m ? Number(m[1]) : 0;
  };
  // Settled: every row near view has its thumbnail or has been refused one, so nothing is owed.
  const settled = () =>
    Array.from(document.querySelectorAll('[data-testid="file-rows"] [role="listitem"]')).every((row) => {
      const box = row.getBoundingClientRect();
      return box.bottom < -200 || box.top > innerHeight + 200 || row.querySelector("img") ||
        !row.querySelector(".animate-pulse");
    });
  try {
    const [folder] = JSON.parse((await invoke("__test_env")).files);
    await waitFor(() => document.querySelector('[data-testid="app"]'), 10000);
    // Dropped again until the page's drop listener has taken it (a path is listed once).
    for (let i = 0; i < 20 && listed() === 0; i++) {
      window.dispatchEvent(new CustomEvent("kiv:event", { detail: { event: "drag:drop", payload: { paths: [folder] } } }));
      await waitFor(() => listed() > 0, 1500);
    }
    if (!(await waitFor(() => listed() >= 1000, 30000))) throw new Error("listed " + listed() + " files");
    const area = document.querySelector('[data-testid="file-rows"]');
    const report = { files: listed() };
    for (const where of ["top", "bottom"]) {
      area.scrollTop = where === "top" ? 0 : area.scrollHeight;
      report[where + "Settled"] = await waitFor(settled, 20000);
      // The scroll's aftermath (decoding the answered pictures, collecting garbage, the web
      // process releasing the tiles and memory it no longer needs) is not rest yet: it dies away
      // within about 10 s of the scroll.
      await sleep(10000);
      report[where + "Animations"] = document.getAnimations().length;
      await measure(where);
    }

    // Keystrokes: type a name's start one character at a time, then take it back again.
    area.scrollTop = 0;
    const box = document.querySelector('[data-testid="file-search"]');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    const afterFrame = () =>
      new Promise((r) =>
        requestAnimationFrame(() => {
          const c = new MessageChannel();
          c.port1.onmessage = r;
          c.port2.postMessage(0);
        }),
      );
    const word = "photo_01";
    const times = [];
    for (let round = 0; round < 3; round++) {
      const texts = [];
      for (let i = 1; i <= word.length; i++) texts.push(word.slice(0, i));
      for (let i = word.length - 1; i >= 0; i--) texts.push(word.slice(0, i));
      for (const text of texts) {
        await afterFrame();
        const start = performance.now();
        setValue.call(box, text);
        box.dispatchEvent(new Event("input", { bubbles: true }));
        await afterFrame();
        times.push(performance.now() - start);
      }
    }
    times.sort((a, b) => a - b);
    report.keys = times.length;
    report.keyMedianMs = Math.round(times[Math.floor(times.length / 2)]);
    report.keyWorstMs = Math.round(times[times.length - 1]);
    setValue.call(box, "");
    box.dispatchEvent(new Event("input", { bubbles: true }));

    // The pointer at rest over each scrolling area; 10 s from its arrival, as at the places above.
    const overArea = async (where, element) => {
      if (!element) throw new Error("no scrolling area for " + where);
      report[where + "Overflow"] = element.scrollHeight - element.clientHeight;
      report[where + "Arrived"] = await pointTo(element);
      await sleep(10000);
      report[where + "Animations"] = document.getAnimations().length;
      await measure(where);
    };
    await overArea("list", document.querySelector('[data-testid="file-rows"]'));
    await overArea("options", document.querySelector('[data-testid="options-panel"]'));

    document.querySelector('[data-testid="help-button"]').click();
    await waitFor(() => document.querySelector('[data-testid="help-page"]'), 5000);
    const helpDialog = document.querySelector('[role="dialog"][aria-label="도움말"]');
    report.helpPage = (
      await mostOverflowing(Array.from(helpDialog.querySelectorAll("nav button")), () =>
        document.querySelector('[data-testid="help-page"]'),
      )
    ).label;
    await overArea("help", document.querySelector('[data-testid="help-page"]'));
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    await waitFor(() => !document.querySelector('[data-testid="help-page"]'), 5000);

    document.querySelector('[data-testid="settings-button"]').click();
    await waitFor(() => document.querySelector('[role="tabpanel"]'), 5000);
    await sleep(500); // the opening transition
    report.settingsTab = (
      await mostOverflowing(Array.from(document.querySelectorAll('[role="tablist"] [role="tab"]')), () =>
        document.querySelector('[role="tabpanel"]'),
      )
    ).label;
    await overArea("settings", document.querySelector('[role="tabpanel"]'));
    await invoke("__test_done", { ok: true, report: "LIST " + JSON.stringify(report) });
  } catch (e) {
    await invoke("__test_done", { ok: false, report: "LIST-FAILED " + String(e) });
  }
})();
