// The theme in the real window: the desktop's colour scheme reaching the page while it runs, a
// stored theme on the root before the UI has mounted, the header button's cycle, and the page's
// own scroll bars in both themes.
scenario(async (ui) => {
  const root = document.documentElement;
  const dark = () => root.classList.contains("dark");
  const systemDark = () => matchMedia("(prefers-color-scheme: dark)").matches;
  const background = () => getComputedStyle(root).backgroundColor;
  const stored = () => JSON.parse(localStorage.getItem("kiv.settings.v1") || "{}").theme;
  const mounted = () => ui.waitFor(() => document.querySelector('button[aria-label^="테마 변경"]'), 10000);
  // The page draws its scroll bars itself (10 px wide, beside the content). The standard
  // scroll-bar properties would put the engine's overlay bars back in their place, and those
  // animate for as long as the pointer rests over a scrolling area.
  const ownScrollBars = () => {
    const options = document.querySelector('[data-testid="options-panel"]');
    // (This engine leaves scrollbar-color out of the computed style: "".)
    const standard = Array.from(document.querySelectorAll("*"), (el) => getComputedStyle(el)).filter(
      (s) =>
        s.getPropertyValue("scrollbar-width") !== "auto" || !["", "auto"].includes(s.getPropertyValue("scrollbar-color")),
    ).length;
    return {
      standard,
      optionsOverflow: options.scrollHeight > options.clientHeight,
      optionsBar: options.offsetWidth - options.clientWidth,
    };
  };
  const ownBars = { standard: 0, optionsOverflow: true, optionsBar: 10 };
  const step = ui.step();

  if (step === "start") {
    ui.check("nothing stored, light desktop: light before the UI", [dark(), background()], [false, "rgb(244, 246, 250)"]);
    ui.check("the UI mounted with the theme button", Boolean(await mounted()), true);
    ui.check("system setting on a light desktop", [dark(), root.dataset.theme, systemDark()], [false, "light", false]);
    ui.check("the page's own scroll bars, light", ownScrollBars(), ownBars);
    await ui.outside(); // the desktop switches to a dark theme
    ui.check("the desktop's dark scheme reaches the page", await ui.waitFor(systemDark, 10000), true);
    // The web view reports the change at its next rendering update, which may take a moment.
    ui.check("system setting follows it", await ui.waitFor(() => dark() && root.dataset.theme === "dark", 10000), true);
    return ui.next("stored-light", JSON.stringify({ theme: "light" }));
  }

  if (step === "stored-light") {
    ui.check("stored light on a dark desktop: light before the UI", [dark(), background()], [false, "rgb(244, 246, 250)"]);
    await mounted();
    ui.check("stored light ignores the dark desktop", [systemDark(), dark(), root.dataset.theme], [true, false, "light"]);
    await ui.outside(); // the desktop switches back to light
    ui.check("the desktop's light scheme reaches the page", await ui.waitFor(() => !systemDark(), 10000), true);
    ui.check("stored light stays light", [dark(), root.dataset.theme], [false, "light"]);
    return ui.next("stored-dark", JSON.stringify({ theme: "dark", language: "ko" }));
  }

  if (step === "stored-dark") {
    ui.check("stored dark: dark before the UI", [dark(), background()], [true, "rgb(14, 17, 23)"]);
    const cycle = [
      ["다크", "dark", true],
      ["시스템", "system", false], // the desktop is light again
      ["라이트", "light", false],
      ["다크", "dark", true],
    ];
    for (const [i, [label, setting, isDark]] of cycle.entries()) {
      const button = await ui.waitFor(() => document.querySelector(`button[aria-label="테마 변경 (현재: ${label})"]`), 5000);
      ui.check(`button at ${setting}`, Boolean(button) && button.title, `테마: ${label} (클릭해서 변경)`);
      ui.check(`root and stored setting at ${setting}`, [dark(), i === 0 ? "dark" : stored()], [isDark, setting]);
      if (i < cycle.length - 1 && button) ui.click(button);
    }
    ui.check("the other stored key survived the clicks", JSON.parse(localStorage.getItem("kiv.settings.v1")).language, "ko");
    ui.check("dark background for the screenshot", background(), "rgb(14, 17, 23)");
    ui.check("the page's own scroll bars, dark", ownScrollBars(), ownBars);
    return ui.finish();
  }
  ui.check("known step", step, "start");
  await ui.finish();
});
