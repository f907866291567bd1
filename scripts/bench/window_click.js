// Page script of scripts/bench/window_click.sh, injected into the test build of the program: the
// real pointer clicks the header's theme button, and the page notes the wall-clock time by which
// the frame that draws each click's change is done (the start of the animation frame after the
// one that follows the button's change),
//   rest   five clicks with nothing else running
//   batch  eight clicks while resize_batch converts the photos on every core
// __test_env's "files" is {photos: [paths], output: folder}. The page tells the outside script
// what to do through __test_ready's note: "pointer X Y" (rest the pointer on that point of the
// window) or "clicks WHAT N" (click N times, noting each click's time under WHAT).
// page.invoke comes from kiv-gui/desktop/tests/support/page.js, which the launcher puts first.
(async function () {
  const { invoke, service } = page;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const waitFor = async (cond, ms) => {
    const until = performance.now() + ms;
    while (!cond() && performance.now() < until) await sleep(20);
    return cond();
  };
  try {
    const env = JSON.parse((await invoke("__test_env")).files);
    const button = await waitFor(() => document.querySelector('button[aria-label^="테마 변경"]'), 15000);
    if (!button) throw new Error("no theme button");
    await sleep(2000); // the start-up's own work settles
    const box = button.getBoundingClientRect();
    await invoke("__test_ready", { note: "pointer " + Math.round(box.left + box.width / 2) + " " + Math.round(box.top + box.height / 2) });
    await sleep(800);

    // Every click changes the button's label; the frame after the one that drew it has shown it.
    const paints = { rest: [], batch: [] };
    // Where the time goes: the page's click event (made when the web process took the input) and
    // the button's change.
    const events = { rest: [], batch: [] }, changes = { rest: [], batch: [] };
    let phase = "rest";
    window.addEventListener("mousedown", (e) => events[phase].push(Math.round(performance.timeOrigin + e.timeStamp)), true);
    new MutationObserver(() => {
      const into = paints[phase];
      changes[phase].push(Date.now());
      requestAnimationFrame(() => requestAnimationFrame(() => into.push(Date.now())));
    }).observe(document.querySelector("header") || document.body, { subtree: true, attributes: true, attributeFilter: ["aria-label"] });
    const clicks = async (what, n) => {
      phase = what;
      await invoke("__test_ready", { note: "clicks " + what + " " + n });
      await waitFor(() => paints[what].length >= n, 20000);
    };

    await clicks("rest", 5);

    let started = 0, finished = null;
    window.addEventListener("kiv:event", (e) => {
      if (e.detail.event === "batch:item-start") started += 1;
    });
    await service("event.listen", { event: "batch:item-start" });
    const batch = invoke("resize_batch", {
      input: {
        files: env.photos, output_dir: env.output, naming: { kind: "numbered", prefix: "photo_", start: 1, padding: 4 },
        conflict: "overwrite", resize: { mode: { kind: "longest-edge", px: 1920 } }, save: { format: "jpeg", quality: 85 },
      },
    }).then((summary) => { finished = Date.now(); return summary; });
    await waitFor(() => started >= 8, 20000);
    await clicks("batch", 8);
    const summary = await batch;
    await invoke("__test_done", {
      ok: true,
      report: "CLICKS " + JSON.stringify({ paints, events, changes, batchEnd: finished, processed: summary.processed, failed: summary.failed }),
    });
  } catch (e) {
    await invoke("__test_done", { ok: false, report: "CLICKS-FAILED " + String(e) });
  }
})();
