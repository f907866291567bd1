// The working screen in the real window: a folder dragged in from another window lists each of
// its images once (sub-folders included, other files left out) with a thumbnail from the real
// backend, the first image is selected, and its source and processed preview stand side by side
// with the predicted size.
scenario(async (ui) => {
  const $$ = (sel) => Array.from(document.querySelectorAll(sel));
  const rows = () => $$('[data-testid="file-rows"] [role="listitem"]');
  const name = (path) => path.slice(path.lastIndexOf("/") + 1);
  const isPng = (img) => Boolean(img && img.getAttribute("src").startsWith("data:image/png;base64,"));
  const dims = (row) => row.querySelector('[data-role="dims"]').textContent.replace(/ · .*/, "");
  const picture = (label) => document.querySelector(`[data-testid="preview-panel-${label}"] img`);

  ui.check("the working screen mounted", Boolean(await ui.waitFor(() => document.querySelector('[data-testid="app"]'), 10000)), true);
  ui.check("it starts empty", rows().length, 0);
  await ui.outside(); // the folder is dragged onto the window
  await ui.waitFor(() => rows().length >= 3, 20000);
  // A drop that also came through another road would be scanned again: give it the time to show.
  await ui.sleep(800);
  const paths = rows().map((r) => r.dataset.path);
  ui.check("each image of the folder is listed once", paths.map(name).sort(), ["square.png", "tall.png", "wide.png"]);
  ui.check("the sub-folder's image is among them", paths.some((p) => p.endsWith("/trip/sub/square.png")), true);
  ui.check("the listed dimensions", rows().map(dims).sort(), ["64×96", "80×80", "96×64"]);
  ui.check("every row shows a thumbnail", await ui.waitFor(() => rows().every((r) => isPng(r.querySelector("img"))), 10000), true);

  const selected = document.querySelector('[role="listitem"][data-selected]');
  ui.check("the first listed image is selected", selected && selected.dataset.path, paths[0]);
  ui.check("the source and the result are shown", Boolean(await ui.waitFor(() => isPng(picture("원본")) && isPng(picture("결과")), 10000)), true);
  // Width 1080 without enlarging: the output keeps the small image's size.
  const predicted = document.querySelector('[data-testid="preview-predicted"]');
  ui.check("the predicted size beside the listed one", predicted && predicted.textContent, dims(rows()[0]));
  const folder = paths[0].slice(0, paths[0].lastIndexOf("/")) + "/resized";
  const shown = folder.length > 36 ? "…" + folder.slice(-35) : folder;
  ui.check("the automatic output folder", document.querySelector('[data-testid="output-dir"]').innerText.split("\n").filter(Boolean), [shown, "자동"]);
  ui.check("the convert button counts the files", document.querySelector('[data-testid="convert-button"]').innerText.trim(), "3장 변환");
  await ui.finish();
});
