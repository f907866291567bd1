// The options column in the real window with the real backend: a preset with a Korean name saved
// through the prompt, shown, applied and deleted after the yes/no question, its file appearing in
// and leaving the presets folder; then a box far beyond the buffer limit with enlarging allowed,
// whose refusal the preview shows while the window keeps answering.
scenario(async (ui) => {
  const name = "한글 프리셋";
  const tile = (n) => document.querySelector(`[data-preset="${CSS.escape(n)}"]`);
  const button = (text) => [...document.querySelectorAll("button")].find((b) => b.textContent === text);
  // The backend names a preset's file by one "_" per character outside [A-Za-z0-9._-], then "-"
  // and the FNV-1a hash of the name's UTF-8 bytes when anything was replaced.
  const presetFileName = (n) => {
    let out = "";
    let changed = false;
    for (const ch of n) {
      if (/^[A-Za-z0-9._-]$/.test(ch)) out += ch;
      else {
        out += "_";
        changed = true;
      }
    }
    if (changed) {
      let h = 0x811c9dc5;
      for (const b of new TextEncoder().encode(n)) h = Math.imul(h ^ b, 0x01000193) >>> 0;
      out += "-" + h.toString(16).padStart(8, "0");
    }
    return out + ".json";
  };
  const exists = ui.exists;
  const typeInto = (input, text) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  };

  ui.check("the nine built-in tiles", Boolean(await ui.waitFor(() => document.querySelectorAll("[data-preset]").length === 9, 10000)), true);
  // The rotation labels in the web view's own font: each text within its button's room inside
  // borders and padding (the column has one width at every window size).
  const cutLabels = [...document.querySelectorAll('[data-testid="rotate"] button')].filter((b) => {
    const style = getComputedStyle(b);
    const sides = ["borderLeftWidth", "borderRightWidth", "paddingLeft", "paddingRight"];
    const room = b.getBoundingClientRect().width - sides.reduce((sum, side) => sum + parseFloat(style[side]), 0);
    const range = document.createRange();
    range.selectNodeContents(b);
    return b.scrollWidth > b.clientWidth || range.getBoundingClientRect().width > room;
  });
  ui.check("every rotation label fits its button", cutLabels.map((b) => b.textContent), []);
  const dirs = await ui.invoke("get_app_dirs");
  const file = `${dirs.presets_dir}/${presetFileName(name)}`;
  ui.check("no preset file at first", await exists(file), false);

  await ui.invoke("__test_answer_dialogs", { prompt: [name] });
  ui.click(button("+ 저장"));
  ui.check("the saved preset's tile appears", Boolean(await ui.waitFor(() => tile(name), 5000)), true);
  ui.check("its file is in the presets folder", await exists(file), true);
  const listed = await ui.invoke("list_user_presets");
  ui.check("the backend lists it with the window's records", listed.map((p) => [p.name, p.resize.mode.kind, p.save.format]), [[name, "width", "jpeg"]]);

  ui.click(tile("web-max"));
  await ui.waitFor(() => tile("web-max").getAttribute("aria-pressed") === "true");
  ui.click(tile(name));
  ui.check("applied, its tile is the active one", Boolean(await ui.waitFor(() => tile(name).getAttribute("aria-pressed") === "true")), true);
  const pixels = () => document.querySelector('input[aria-label="픽셀"]').value;
  // The box takes a new value in the render after the record's.
  await ui.waitFor(() => pixels() === "1080", 3000);
  ui.check("the size follows the preset", pixels(), "1080");

  await ui.invoke("__test_answer_dialogs", { confirm: [true] });
  ui.click(document.querySelector(`button[aria-label="'${name}' 프리셋 삭제"]`));
  ui.check("deleted, the tile goes", Boolean(await ui.waitFor(() => !tile(name), 5000)), true);
  ui.check("and its file leaves the folder", await exists(file), false);
  const asked = await ui.invoke("__test_dialog_log");
  ui.check("the questions asked", asked.map((d) => `${d.kind} ${d.message}`), [
    "prompt 프리셋 이름:",
    `confirm '${name}' 프리셋을 삭제할까요?`,
  ]);

  // The outside script writes a small photo into the configuration folder; a drop lists it.
  await ui.outside();
  const photo = `${dirs.config_dir}/photo.png`;
  ui.check("the photo is there", await ui.appears(photo), true);
  window.dispatchEvent(new CustomEvent("kiv:event", { detail: { event: "drag:drop", payload: { paths: [photo] } } }));
  ui.check("the dropped photo is listed", Boolean(await ui.waitFor(() => document.querySelectorAll('[role="listitem"]').length === 1, 5000)), true);
  ui.click(button("맞춤(여백)"));
  await ui.waitFor(() => document.querySelector('input[aria-label="가로"]'));
  typeInto(document.querySelector('input[aria-label="가로"]'), "100000");
  typeInto(document.querySelector('input[aria-label="세로"]'), "100000");
  ui.click(document.querySelector('button[aria-pressed][aria-label="확대 허용"]'));
  const error = await ui.waitFor(() => document.querySelector('[data-testid="preview-error"]'), 15000);
  ui.check("the preview shows the backend's refusal of the box", error ? error.textContent : null,
    "resize failed: the 100000 x 75000 destination would exceed the 1073741824-byte buffer limit");
  ui.click(button("180°"));
  ui.check("the window still answers clicks", Boolean(await ui.waitFor(() => button("180°").getAttribute("aria-pressed") === "true", 3000)), true);
  ui.check("and commands", (await ui.invoke("ping_core")).version, kivVersion);
  // Colour transitions settle before the screenshot.
  await ui.sleep(400);
  return ui.finish();
});
