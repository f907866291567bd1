// Page script of scripts/bench-window, injected into the test build of the program: measures the
// longest gap between animation frames while thumbnails of the photos and one preview load.
// The files come through __test_env: the preview's file first, then the photos.
// page.invoke comes from kiv-gui/desktop/tests/support/page.js, which the launcher puts first.
(async function () {
  const { invoke } = page;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  try {
    const files = JSON.parse((await invoke("__test_env")).files);
    // Something moves every frame, so each frame is painted, not only scheduled.
    const box = document.createElement("div");
    box.style.cssText = "position:fixed;left:0;top:0;width:40px;height:40px;background:#e33;z-index:9999";
    document.body.appendChild(box);
    let last = 0, worst = 0, frames = 0, running = true;
    const tick = (t) => {
      if (!running) return;
      if (last) worst = Math.max(worst, t - last);
      last = t;
      frames += 1;
      box.style.transform = "translateX(" + (frames % 400) + "px)";
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    await sleep(1000);
    const idleWorst = worst, idleFrames = frames;
    worst = 0;
    frames = 0;
    const start = performance.now();
    const calls = files.slice(1).map((path) => invoke("make_thumbnail", { path, maxEdge: 128 }));
    calls.push(invoke("preview_pipeline", { path: files[0], maxEdge: 1024,
      pipeline: { resize: { mode: { kind: "longest-edge", px: 1920 } }, effects: { color: { brightness: 10 } } } }));
    await Promise.all(calls);
    const loadMs = performance.now() - start;
    await sleep(100);
    running = false;
    const report = { worstGapMs: Math.round(worst), loadMs: Math.round(loadMs), frames, idleWorstGapMs: Math.round(idleWorst), idleFrames };
    await invoke("__test_done", { ok: true, report: "FRAMES " + JSON.stringify(report) });
  } catch (e) {
    await invoke("__test_done", { ok: false, report: "FRAMES-FAILED " + String(e) });
  }
})();
