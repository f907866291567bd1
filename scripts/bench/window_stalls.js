// Page script of scripts/bench-window's main-loop rows, injected into the test build of the
// program: the longest stall of the GTK main loop (the program's own 2 ms timer, read through
// __test_loop_meter) and the longest gap between the page's animation frames while
//   idle   nothing is asked (one second)
//   scan   scan_folder answers with every file of a folder of many small images
//   batch  resize_batch converts the files that scan listed, with its three events per file
//   batch-args, service-21MB, unknown-21MB  long argument texts on their way in (a 100,000-path
//          resize_batch refused once read, and 21 MB texts to a service and an unknown command)
// __test_env's "files" is a JSON object: {folder, output, count}.
// page.invoke comes from kiv-gui/desktop/tests/support/page.js, which the launcher puts first.
(async function () {
  const { invoke } = page;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  // Something moves every frame, so each frame is painted, not only scheduled.
  const box = document.createElement("div");
  box.style.cssText = "position:fixed;left:0;top:0;width:40px;height:40px;background:#e33;z-index:9999";
  document.body.appendChild(box);
  let last = 0, worstFrame = 0, frames = 0;
  const tick = (t) => {
    if (last) worstFrame = Math.max(worstFrame, t - last);
    last = t;
    frames += 1;
    box.style.transform = "translateX(" + (frames % 400) + "px)";
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);

  // One row: the meters run from just before the call until a moment after its answer, so the
  // answer's own delivery and what the page does with it are inside.
  const measure = async (what, work) => {
    await sleep(200);
    worstFrame = 0;
    frames = 0;
    await invoke("__test_loop_meter", { op: "start" });
    const start = performance.now();
    const result = await work().catch((e) => ({ refused: String(e.message) }));
    const ms = performance.now() - start;
    await sleep(200);
    const loop = await invoke("__test_loop_meter", { op: "stop" });
    return { result, row: { what, ms: Math.round(ms), loopWorstMs: loop.worstGapMs, loopOver50: loop.gapsOver50Ms,
                            frameWorstMs: Math.round(worstFrame), frames } };
  };

  try {
    const env = JSON.parse((await invoke("__test_env")).files);
    const rows = [];
    rows.push((await measure("idle", () => sleep(1000))).row);
    const scan = await measure("scan", () => invoke("scan_folder", { path: env.folder, recursive: false }));
    if (scan.result.length !== env.count) throw new Error("scan listed " + scan.result.length + " of " + env.count + " files");
    rows.push(scan.row);
    const input = {
      files: scan.result.map((f) => f.path),
      output_dir: env.output,
      suffix: null,
      naming: { kind: "keep-original" },
      conflict: "overwrite",
      resize: { mode: { kind: "longest-edge", px: 4 } },
      save: { format: "png" },
    };
    const batch = await measure("batch", () => invoke("resize_batch", { input }));
    if (batch.result.processed + batch.result.failed !== env.count) throw new Error("batch: " + JSON.stringify(batch.result).slice(0, 300));
    batch.row.failed = batch.result.failed;
    rows.push(batch.row);

    // Long argument texts: each must be refused with its own text, after the whole of it came in.
    const refusedWith = async (what, work, text) => {
      const m = await measure(what, work);
      if (!m.result || m.result.refused !== text) throw new Error(what + ": " + JSON.stringify(m.result).slice(0, 300));
      rows.push(m.row);
    };
    const paths = Array.from({ length: 100000 }, (_, i) => env.folder + "/IMG_20260301_" + String(i).padStart(6, "0") + ".png");
    await refusedWith("batch-args", () => invoke("resize_batch", { input: { files: paths, output_dir: env.output } }),
      "invalid args `input` for command `resize_batch`: missing field `resize`");
    const text = "가".repeat(7e6); // 21 MB of UTF-8
    await refusedWith("service-21MB", () => page.service("dialog.message", { message: text }), "invalid arguments: longer than 65536 bytes");
    await refusedWith("unknown-21MB", () => invoke("no_such_command", { text }), "command no_such_command not found");
    await invoke("__test_done", { ok: true, report: "STALLS " + JSON.stringify(rows) });
  } catch (e) {
    await invoke("__test_done", { ok: false, report: "STALLS-FAILED " + String(e) });
  }
})();
