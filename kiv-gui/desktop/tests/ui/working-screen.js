// The working screen in the real window: a folder dragged in from another window lists each of
// its images once (sub-folders included, other files left out) with a thumbnail from the real
// backend; the selected image's source and processed preview stand side by side with the
// predicted size, and a file that cannot be decoded shows the backend's text in the result pane.
scenario(async (ui) => {
  const $ = (sel) => document.querySelector(sel);
  const $$ = (sel) => Array.from(document.querySelectorAll(sel));
  const rows = () => $$('[data-testid="file-rows"] [role="listitem"]');
  const row = (path) => rows().find((r) => r.dataset.path === path);
  const name = (path) => path.slice(path.lastIndexOf("/") + 1);
  const isPng = (img) => Boolean(img && img.getAttribute("src").startsWith("data:image/png;base64,"));
  const dims = (r) => r.querySelector('[data-role="dims"]').textContent.replace(/ · .*/, "");
  const picture = (label) => $(`[data-testid="preview-panel-${label}"] img`);
  const shownName = () => ($('[data-testid="preview-name"]') || {}).textContent;

  ui.check("the working screen mounted", Boolean(await ui.waitFor(() => $('[data-testid="app"]'), 10000)), true);
  ui.check("it starts empty", rows().length, 0);
  await ui.outside(); // the folder is dragged onto the window
  await ui.waitFor(() => rows().length >= 4, 20000);
  // A drop that also came through another road would be scanned again: give it the time to show.
  await ui.sleep(800);
  const paths = rows().map((r) => r.dataset.path);
  ui.check("each image of the folder is listed once", paths.map(name).sort(), ["broken.png", "square.png", "tall.png", "wide.png"]);
  ui.check("the sub-folder's image is among them", paths.some((p) => p.endsWith("/trip/sub/square.png")), true);
  ui.check("the first listed file is selected", ($('[role="listitem"][data-selected]') || {}).dataset?.path, paths[0]);
  const broken = paths.find((p) => name(p) === "broken.png");
  const good = paths.filter((p) => p !== broken);
  ui.check("the listed dimensions", good.map((p) => dims(row(p))).sort(), ["64×96", "80×80", "96×64"]);
  ui.check("the broken file has none", dims(row(broken)), "…");
  ui.check("every image shows a thumbnail", await ui.waitFor(() => good.every((p) => isPng(row(p).querySelector("img"))), 10000), true);
  ui.check("the broken file keeps its placeholder", row(broken).querySelector("img"), null);

  ui.click(row(good[0]));
  await ui.waitFor(() => shownName() === name(good[0]));
  ui.check("the source and the result are shown", Boolean(await ui.waitFor(() => isPng(picture("원본")) && isPng(picture("결과")), 10000)), true);
  // Width 1080 without enlarging: the output keeps the small image's size.
  const predicted = $('[data-testid="preview-predicted"]');
  ui.check("the predicted size beside the listed one", predicted && predicted.textContent, dims(row(good[0])));

  ui.click(row(broken));
  let refusal = "";
  try {
    await ui.invoke("preview_pipeline", { path: broken, pipeline: { resize: { mode: { kind: "width", px: 1080 } } }, maxEdge: 800 });
  } catch (e) {
    refusal = e.message;
  }
  const errorLine = () => ($('[data-testid="preview-error"]') || {}).textContent;
  ui.check("the backend's refusal is shown in the result pane", await ui.waitFor(() => errorLine(), 10000), refusal);
  ui.check("the refusal is a decoding error", refusal.startsWith("image decode/encode error: "), true);
  ui.check("no other file's source stands under its name", await ui.waitFor(() => picture("원본") === null, 5000), true);

  ui.click(row(good[0]));
  ui.check("another file's preview replaces it", Boolean(await ui.waitFor(() => !errorLine() && isPng(picture("결과")), 10000)), true);
  const folder = paths[0].slice(0, paths[0].lastIndexOf("/")) + "/resized";
  const shown = folder.length > 36 ? "…" + folder.slice(-35) : folder;
  ui.check("the automatic output folder", $('[data-testid="output-dir"]').innerText.split("\n").filter(Boolean), [shown, "자동"]);
  ui.check("the convert button counts the files", $('[data-testid="convert-button"]').innerText.trim(), "4장 변환");
  await ui.finish();
});
