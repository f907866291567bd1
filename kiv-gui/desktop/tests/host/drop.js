// Follows two file drags driven by xdotool: one dropped on the window, one that leaves it (run
// after the page side of the bridge, support/page.js).
(async function () {
  const seen = [];
  let overs = 0;
  let overWithoutPosition = false;
  window.addEventListener("kiv:event", (e) => {
    const kind = e.detail.event.replace("drag:", "");
    // How many "over" events come between an enter and its drop or leave depends on how fast
    // the pointer moves against a busy machine (none at all is possible), so the two drags
    // together must bring one, and each must carry a position.
    if (kind === "over") {
      overs += 1;
      if (!e.detail.payload.position) overWithoutPosition = true;
      return;
    }
    seen.push({ kind, paths: e.detail.payload.paths, hasPosition: !!e.detail.payload.position });
  });
  for (const kind of ["enter", "over", "drop", "leave"]) await page.service("event.listen", { event: "drag:" + kind });
  await page.invoke("__test_ready");
  const until = Date.now() + 20000;
  while (!seen.some((s) => s.kind === "leave") && Date.now() < until) await new Promise((r) => setTimeout(r, 50));
  const expected = [
    { kind: "enter", hasPosition: true },
    { kind: "drop", paths: JSON.parse(await page.invoke("__test_env").then((e) => e.files)), hasPosition: true },
    { kind: "enter", hasPosition: true }, { kind: "leave", hasPosition: false },
  ];
  const ok = overs > 0 && !overWithoutPosition && JSON.stringify(seen) === JSON.stringify(expected);
  await page.invoke("__test_done", {
    ok,
    report: (ok ? "ok   " : "FAIL ") + "a drop brings its paths, a drag that leaves brings a leave" +
      (ok ? "" : "\n       got      " + JSON.stringify(seen) + ` and ${overs} over events${overWithoutPosition ? ", one without a position" : ""}` +
        "\n       expected " + JSON.stringify(expected)),
  });
})();
