// Converting in the real window with the real backend: a dropped folder converted with the
// convert button row by row to PNG files on disk, a second run that skips what exists, one file
// converted from its right-click menu and its result shown in the file manager, and a last run
// that overwrites.
scenario(async (ui) => {
  const $$ = (sel) => Array.from(document.querySelectorAll(sel));
  const rows = () => $$('[data-testid="file-rows"] [role="listitem"]');
  const rowOf = (name) => rows().find((r) => r.dataset.path.endsWith("/" + name));
  const statusOf = (r) => (r.querySelector("[data-status]") || { dataset: { status: "idle" } }).dataset.status;
  const button = (text) => $$("button").find((b) => b.textContent.trim() === text);
  const convertButton = () => document.querySelector('[data-testid="convert-button"]');
  const toasts = () => $$('[data-testid="toast-stack"] [role="status"]').map((t) => t.innerText.split("\n"));
  const footerParts = () => Array.from(document.querySelector('[data-testid="footer-status"]').children).map((c) => c.textContent);
  const menuItem = (label) => $$('[data-testid="context-menu"] [role="menuitem"]').find((b) => b.textContent.includes(label));
  const openFileMenu = (row) => {
    const box = row.getBoundingClientRect();
    row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: box.left + 20, clientY: box.top + 10 }));
  };
  const sizes = async (folder) =>
    (await ui.invoke("scan_folder", { path: folder, recursive: true }))
      .map((f) => [f.path.slice(folder.length), f.size_bytes, f.width, f.height])
      .sort((a, b) => (a[0] < b[0] ? -1 : 1));
  const secondsLine = /^\d+\.\d\d초$/;

  ui.check("the working screen mounted", Boolean(await ui.waitFor(() => document.querySelector('[data-testid="app"]'), 10000)), true);
  await ui.outside(); // the folder is dragged onto the window
  await ui.waitFor(() => rows().length >= 3, 20000);
  await ui.sleep(500);
  ui.check("the folder's three images are listed", rows().map((r) => r.dataset.path.split("/").pop()).sort(), ["a.png", "b.png", "c.png"]);
  const dropDir = rowOf("a.png").dataset.path.replace(/\/a\.png$/, "");
  const outDir = dropDir + "/resized";
  const home = dropDir.replace(/\/drop\/photos$/, "");

  // First run: PNG, existing files skipped (there are none yet).
  const format = document.querySelector('select[aria-label="포맷"]');
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(format, "png");
  format.dispatchEvent(new Event("change", { bubbles: true }));
  // The naming section starts folded.
  ui.click($$("button").find((b) => b.textContent.trim().startsWith("파일명")));
  await ui.waitFor(() => button("건너뜀"), 3000);
  ui.click(button("건너뜀"));
  await ui.sleep(100);
  ui.click(convertButton());
  ui.check("every row ends done", await ui.waitFor(() => rows().every((r) => statusOf(r) === "done"), 20000), true);
  ui.check("every row shows its output size",
    rows().map((r) => (r.querySelector('[data-role="result"]') || { innerText: "" }).innerText.startsWith("→ ")), [true, true, true]);
  ui.check("the success notice", Boolean(await ui.waitFor(() => toasts().some((t) => t[0] === "✓ 3장 변환 완료"), 5000)), true);
  ui.check("the footer's done line", await ui.waitFor(() => footerParts()[0] === "✓ 3장", 5000) && secondsLine.test(footerParts()[1]), true);
  const firstRun = await sizes(outDir);
  ui.check("the outputs on disk, sub-folder mirrored, with the sources' sizes",
    firstRun.map((f) => [f[0], f[2], f[3]]),
    [["/a_resized.png", 96, 64], ["/b_resized.png", 64, 96], ["/sub/c_resized.png", 80, 80]]);
  const decoded = [];
  for (const [rel] of firstRun) {
    decoded.push((await ui.invoke("make_thumbnail", { path: outDir + rel, maxEdge: 64 })).startsWith("data:image/png;base64,"));
  }
  ui.check("each output decodes as the PNG its name says", decoded, [true, true, true]);

  // Second run under "건너뜀": one output replaced by a tiny one beforehand must stay as it is.
  await ui.invoke("resize_one_with_stats", {
    path: dropDir + "/a.png",
    output: outDir + "/a_resized.png",
    pipeline: { resize: { mode: { kind: "width", px: 8 } }, save: { format: "png" } },
  });
  const beforeSkip = await sizes(outDir);
  ui.click(convertButton());
  ui.check("the skipping run ends with nothing processed", Boolean(await ui.waitFor(() => footerParts()[0] === "✓ 0장", 20000)), true);
  ui.check("skipped rows stay queued", rows().map(statusOf), ["queued", "queued", "queued"]);
  ui.check("the existing outputs are untouched", await sizes(outDir), beforeSkip);
  ui.check("the replaced output is still the tiny one", beforeSkip[0].slice(2), [8, 5]);

  // One file from its menu, written beside its source; its result shown in the file manager.
  openFileMenu(rowOf("b.png"));
  ui.check("the file menu opened", Boolean(await ui.waitFor(() => menuItem("이 파일만 변환"), 3000)), true);
  ui.click(menuItem("이 파일만 변환"));
  ui.check("the single conversion ends done", Boolean(await ui.waitFor(() => statusOf(rowOf("b.png")) === "done", 10000)), true);
  ui.check("its notice", Boolean(await ui.waitFor(() => toasts().some((t) => t[0] === "b.png 변환 완료" && secondsLine.test(t[1])), 5000)), true);
  ui.check("its output on disk", (await sizes(dropDir + "/b_resized.png")).map((f) => f.slice(2)), [[64, 96]]);
  openFileMenu(rowOf("b.png"));
  await ui.waitFor(() => menuItem("결과 파일 탐색기에서 보기"), 3000);
  ui.click(menuItem("결과 파일 탐색기에서 보기"));
  await ui.outside(); // the outside script reads the file manager's record
  let verdict = [];
  for (let i = 0; i < 100 && verdict.length === 0; i++) {
    verdict = (await ui.invoke("scan_folder", { path: home + "/fm-verdict", recursive: false })).map((f) => f.name);
    if (verdict.length === 0) await ui.sleep(100);
  }
  ui.check("the file manager was asked to show the result", verdict, ["revealed.png"]);

  // Last run overwrites, so the window ends as a user sees a finished batch.
  ui.click(button("덮어쓰기"));
  await ui.sleep(100);
  ui.click(convertButton());
  ui.check("the overwriting run ends done on every row", await ui.waitFor(() => rows().every((r) => statusOf(r) === "done"), 20000), true);
  ui.check("the tiny output was replaced", (await sizes(outDir)).map((f) => [f[0], f[2], f[3]]),
    [["/a_resized.png", 96, 64], ["/b_resized.png", 64, 96], ["/sub/c_resized.png", 80, 80]]);
  ui.check("its notice", Boolean(await ui.waitFor(() => toasts().some((t) => t[0] === "✓ 3장 변환 완료"), 5000)), true);
  await ui.finish();
});
