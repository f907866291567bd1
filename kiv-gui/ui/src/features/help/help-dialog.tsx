// The help window: five sections chosen from a list on the left. It keeps only the section being
// shown; the owner removes it on close, so every opening starts at the quick start.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { CrossIcon } from "../../components/line-icons";
import { copyrightLine, firstSection, helpSections, helpVersion, productName, type HelpSectionId } from "./model";
import { DeveloperPage, FaqPage, FeaturesPage, QuickStartPage, ShortcutsPage } from "./pages";

const pages: Record<HelpSectionId, () => ReactNode> = {
  start: () => <QuickStartPage />,
  features: () => <FeaturesPage />,
  shortcuts: () => <ShortcutsPage />,
  faq: () => <FaqPage />,
  about: () => <DeveloperPage />,
};

export function HelpDialog({ onClose }: { onClose: () => void }) {
  const [section, setSection] = useState<HelpSectionId>(firstSection);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") closeRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const current = helpSections.find((s) => s.id === section) ?? helpSections[0];

  return (
    <div
      role="presentation"
      onClick={() => onClose()}
      className="fixed inset-0 z-[90] flex items-center justify-center bg-slate-900/40 p-6 backdrop-blur-[2px] dark:bg-black/60"
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label="도움말"
        onClick={(e) => e.stopPropagation()}
        className="flex h-[600px] max-h-[calc(100vh-3rem)] w-[760px] max-w-[calc(100vw-3rem)] overflow-hidden rounded-xl border border-zinc-200 bg-white text-zinc-800 shadow-2xl dark:border-zinc-800 dark:bg-zinc-900 dark:text-zinc-100"
      >
        <aside className="flex w-[180px] shrink-0 flex-col border-r border-zinc-200 bg-zinc-50 dark:border-zinc-800 dark:bg-zinc-800/40">
          <div className="px-4 py-3.5">
            <div className="text-sm font-semibold">도움말</div>
            <div className="text-[10px] tracking-wider text-zinc-500 uppercase dark:text-zinc-400">{productName}</div>
          </div>
          <nav className="flex-1 space-y-0.5 overflow-y-auto px-2">
            {helpSections.map((s) => {
              const on = s.id === section;
              return (
                <button
                  key={s.id}
                  type="button"
                  aria-current={on ? "page" : undefined}
                  onClick={() => setSection(s.id)}
                  className={`flex w-full items-center gap-2 rounded-md px-2.5 py-2 text-left text-sm transition-colors ${
                    on
                      ? "bg-brand-500/10 font-medium text-brand-600 dark:bg-brand-500/20 dark:text-brand-300"
                      : "text-zinc-600 hover:bg-zinc-200/70 dark:text-zinc-300 dark:hover:bg-zinc-800"
                  }`}
                >
                  <span>{s.icon}</span>
                  <span>{s.label}</span>
                </button>
              );
            })}
          </nav>
          <div className="border-t border-zinc-200 px-4 py-3 text-[10px] leading-relaxed text-zinc-500 dark:border-zinc-800 dark:text-zinc-400">
            <div>
              {productName} v{helpVersion}
            </div>
            <div>{copyrightLine}</div>
          </div>
        </aside>
        <section className="flex min-w-0 flex-1 flex-col">
          <header className="flex items-center justify-between border-b border-zinc-200 px-5 py-3 dark:border-zinc-800">
            <h2 className="flex items-center gap-2 text-base font-semibold">
              <span>{current.icon}</span>
              <span>{current.label}</span>
            </h2>
            <button
              type="button"
              aria-label="닫기"
              onClick={() => onClose()}
              className="flex h-7 w-7 items-center justify-center rounded-md text-zinc-500 hover:bg-zinc-100 hover:text-zinc-800 dark:text-zinc-400 dark:hover:bg-zinc-800 dark:hover:text-zinc-100"
            >
              <CrossIcon strokeWidth={2.5} />
            </button>
          </header>
          <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4 text-sm" data-testid="help-page">
            {pages[section]()}
          </div>
        </section>
      </div>
    </div>
  );
}
