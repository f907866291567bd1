// Tooltips in the real window: the real pointer rests on the theme button at the window's right
// edge; the page draws the button's title whole inside the window, the web view shows no tooltip
// window of its own (the outside script looks at the X server's windows), and the page's tooltip
// goes when the pointer leaves.
scenario(async (ui) => {
  // The outside script leaves its findings in the configuration folder: scan_folder answers a
  // file that is no image with an empty list, and refuses a missing path.
  const exists = async (path) => {
    try {
      await ui.invoke("scan_folder", { path, recursive: false });
      return true;
    } catch (e) {
      return /^Error: path does not exist/.test(String(e)) ? false : String(e);
    }
  };
  const found = async (path) => {
    for (let i = 0; i < 100; i++) {
      if ((await exists(path)) === true) return true;
      await ui.sleep(50);
    }
    return false;
  };
  const theme = await ui.waitFor(() => document.querySelector('button[aria-label^="테마 변경"]'), 10000);
  const at = theme.getBoundingClientRect();
  // The outside script points at (1212, 24) of a 1280-pixel window at the screen's corner.
  ui.check("the theme button is under the point the outside script uses", at.left <= 1212 && 1212 < at.right && at.top <= 24 && 24 < at.bottom, true);
  const folder = (await ui.invoke("get_app_dirs")).config_dir;

  await ui.outside();
  const tip = await ui.waitFor(() => document.querySelector('[role="tooltip"]'), 5000);
  const box = tip ? tip.getBoundingClientRect() : null;
  ui.check("the page's tooltip shows the button's title", tip ? tip.textContent : null, theme.getAttribute("title"));
  ui.check("whole inside the window", box ? box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight : null, true);
  await ui.outside();
  ui.check("the X server's windows were read", await found(`${folder}/windows-read`), true);
  ui.check("no tooltip window of the web view's own", await exists(`${folder}/native-tooltip`), false);

  await ui.outside();
  ui.check("off the button, the tooltip goes", Boolean(await ui.waitFor(() => !document.querySelector('[role="tooltip"]'), 5000)), true);
  return ui.finish();
});
