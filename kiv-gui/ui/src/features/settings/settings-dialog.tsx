// The settings dialog: six tabs over the settings store. It keeps nothing but the open tab;
// every control stores its setting at once, so both footer buttons only close it.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { CrossIcon } from "../../components/line-icons";
import { confirm } from "../../lib/native";
import { useSettings, type AppSettings } from "../../lib/settings";
import { SettingsTabIcon } from "./settings-tab-icon";
import { AboutTab, AppearanceTab, ConversionDefaultsTab, GeneralTab, PerformanceTab, type SetSetting } from "./tabs";
import { firstTab, resetAllSettings, settingsTabs, type SettingsTabId } from "./model";

export interface SettingsDialogProps {
  onClose: () => void;
  /** The command-line tab's content, created anew each time that tab is chosen. */
  cliTab?: ReactNode;
}

export function SettingsDialog({ onClose, cliTab }: SettingsDialogProps) {
  const [tab, setTab] = useState<SettingsTabId>(firstTab);
  const [entered, setEntered] = useState(false);
  const [settings, update] = useSettings();
  const panelRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const frame = requestAnimationFrame(() => setEntered(true));
    panelRef.current?.focus();
    // Escape closes from anywhere, text boxes included; every other key goes on to the window's
    // other listeners untouched.
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") closeRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("keydown", onKey);
    };
  }, []);

  const set = useCallback<SetSetting>((key, value) => update((current: AppSettings) => ({ ...current, [key]: value })), [update]);

  const current = settingsTabs.find((t) => t.id === tab) ?? settingsTabs[0];
  let content: ReactNode;
  switch (tab) {
    case "general":
      content = <GeneralTab settings={settings} set={set} />;
      break;
    case "appearance":
      content = <AppearanceTab settings={settings} set={set} />;
      break;
    case "defaults":
      content = <ConversionDefaultsTab settings={settings} set={set} />;
      break;
    case "cli":
      content = cliTab ?? null;
      break;
    case "performance":
      content = <PerformanceTab settings={settings} set={set} />;
      break;
    case "about":
      content = <AboutTab />;
      break;
  }

  return (
    <div
      role="presentation"
      onClick={() => onClose()}
      className={`fixed inset-0 z-[100] flex items-start justify-center overflow-y-auto bg-slate-900/50 p-6 backdrop-blur-sm transition-opacity duration-200 sm:items-center dark:bg-black/70 ${
        entered ? "opacity-100" : "opacity-0"
      }`}
    >
      <div
        ref={panelRef}
        role="dialog"
        aria-modal="true"
        aria-label="설정"
        tabIndex={-1}
        onClick={(e) => e.stopPropagation()}
        className={`flex h-[min(800px,calc(100vh-48px))] w-[920px] max-w-[calc(100vw-48px)] overflow-hidden rounded-xl border border-zinc-200 bg-white text-zinc-800 shadow-2xl outline-none transition-transform duration-200 dark:border-zinc-800 dark:bg-zinc-900 dark:text-zinc-100 ${
          entered ? "scale-100" : "scale-95"
        }`}
      >
        <aside className="flex w-52 shrink-0 flex-col border-r border-zinc-200 bg-zinc-50 dark:border-zinc-800 dark:bg-zinc-950/60">
          <div className="border-b border-zinc-200 px-4 py-3.5 dark:border-zinc-800">
            <div className="text-sm font-semibold">설정</div>
            <div className="text-[10px] tracking-widest text-zinc-500 uppercase dark:text-zinc-400">Corvela Image Resizer</div>
          </div>
          <nav className="flex-1 space-y-0.5 overflow-y-auto p-2" role="tablist" aria-label="설정">
            {settingsTabs.map((t) => {
              const on = t.id === tab;
              return (
                <button
                  key={t.id}
                  type="button"
                  role="tab"
                  aria-selected={on}
                  onClick={() => setTab(t.id)}
                  className={`flex w-full items-center gap-2 rounded-md px-2.5 py-2 text-left text-sm transition-colors ${
                    on
                      ? "bg-brand-500/10 text-brand-600 dark:bg-brand-500/20 dark:text-brand-300"
                      : "text-zinc-600 hover:bg-zinc-200/70 dark:text-zinc-400 dark:hover:bg-zinc-800"
                  }`}
                >
                  <SettingsTabIcon name={t.icon} />
                  {t.label}
                </button>
              );
            })}
          </nav>
          <div className="border-t border-zinc-200 p-2 dark:border-zinc-800">
            <button
              type="button"
              onClick={() => void resetAllSettings(confirm, update)}
              className="w-full rounded-md px-2.5 py-1.5 text-left text-xs text-zinc-500 hover:bg-zinc-200/70 hover:text-zinc-700 dark:text-zinc-400 dark:hover:bg-zinc-800 dark:hover:text-zinc-200"
            >
              기본값으로 초기화
            </button>
          </div>
        </aside>
        <section className="flex min-w-0 flex-1 flex-col">
          <header className="flex items-center justify-between border-b border-zinc-200 px-6 py-3.5 dark:border-zinc-800">
            <h2 className="text-base font-semibold">{current.label}</h2>
            <button
              type="button"
              aria-label="닫기"
              onClick={() => onClose()}
              className="flex h-7 w-7 items-center justify-center rounded-md text-zinc-500 hover:bg-zinc-100 hover:text-zinc-800 dark:text-zinc-400 dark:hover:bg-zinc-800 dark:hover:text-zinc-100"
            >
              <CrossIcon />
            </button>
          </header>
          <div className="min-h-0 flex-1 overflow-y-auto px-6 py-5" role="tabpanel" key={tab}>
            {content}
          </div>
          <footer className="flex justify-end gap-2 border-t border-zinc-200 bg-zinc-50 px-6 py-3 dark:border-zinc-800 dark:bg-zinc-950/60">
            <button
              type="button"
              onClick={() => onClose()}
              className="rounded-md border border-zinc-300 bg-white px-4 py-1.5 text-sm font-medium text-zinc-700 hover:bg-zinc-50 dark:border-zinc-700 dark:bg-zinc-800 dark:text-zinc-200 dark:hover:bg-zinc-700"
            >
              닫기
            </button>
            <button
              type="button"
              onClick={() => onClose()}
              className="rounded-md bg-brand-600 px-4 py-1.5 text-sm font-semibold text-white hover:bg-brand-700"
            >
              저장
            </button>
          </footer>
        </section>
      </div>
    </div>
  );
}
