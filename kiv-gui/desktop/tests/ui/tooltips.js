// Tooltips in the real window: the real pointer rests on the theme button at the window's right
// edge; the page draws the button's title whole inside the window, the web view shows no tooltip
// window of its own (the outside script looks at the X server's windows), and the page's tooltip
// goes when the pointer leaves.
scenario(async (ui) => {
  // The outside script leaves its findings in the configuration folder.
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
  ui.check("the X server's windows were read", await ui.appears(`${folder}/windows-read`), true);
  ui.check("no tooltip window of the web view's own", await ui.exists(`${folder}/native-tooltip`), false);

  await ui.outside();
  ui.check("off the button, the tooltip goes", Boolean(await ui.waitFor(() => !document.querySelector('[role="tooltip"]'), 5000)), true);
  return ui.finish();
});
