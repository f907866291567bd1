// The working screen: header, the three columns (file list, preview, options) and the footer,
// with the state they share, the pickers, drag and drop, and the keyboard shortcuts.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { backendApi } from "../lib/backend-api";
import { useTranslate } from "../lib/i18n";
import { openDialog } from "../lib/native";
import { getSettings, useSettings } from "../lib/settings";
import type { ConflictPolicy, NamingMode, PipelineOptions, Preset } from "../lib/types";
import { ContextMenu, useContextMenuState } from "../components/context-menu";
import { EraserIcon, FileIcon, FolderIcon, GearIcon, PlayIcon, SpinnerIcon } from "../components/line-icons";
import { ToastStack, useToasts } from "../components/toast-stack";
import { TooltipLayer } from "../components/tooltip-layer";
import { FileListPanel, useFileList } from "../features/file-list";
import { PreviewPane } from "../features/preview";
import { OptionsPanel } from "../features/options";
import { CliIntegrationTab } from "../features/cli";
import { HelpDialog } from "../features/help";
import { SettingsDialog } from "../features/settings";
import { FooterStatus, useBatchRun } from "../features/batch";
import { imageFilter, pickedPaths, scanDroppedPaths } from "./add-files";
import { AppLogo } from "./app-logo";
import { DropOverlay } from "./drop-overlay";
import { OutputDirButton } from "./output-dir-button";
import { autoOutputDir as automaticOutputDir } from "./output-dir";
import { phaseAtScanEnd, phaseAtScanStart, type BatchPhase } from "./phase";
import { defaultPipeline, withStartSettings } from "./pipeline";
import { isTextTarget } from "./shortcuts";
import { ToolbarButton } from "./toolbar-button";
import { ThemeToggleButton } from "../theme";
import { useDrops } from "./use-drops";
import { useShortcutKeys } from "./use-shortcut-keys";

export default function App() {
  const t = useTranslate();
  const [settings] = useSettings();

  // ---- shared state -------------------------------------------------------------------------
  const fileList = useFileList();
  const { files, statuses, results, selectedPath } = fileList;
  // The pipeline starts from its defaults with the settings' format, quality and orientation;
  // later changes of those settings reach the next start, not this window.
  const [pipeline, setPipeline] = useState<PipelineOptions>(() => withStartSettings(defaultPipeline, getSettings()));
  const [presets, setPresets] = useState<Preset[]>([]);
  const [phase, setPhase] = useState<BatchPhase>({ kind: "idle" });
  const [outputDir, setOutputDir] = useState<string | null>(() => getSettings().defaultOutputDir || null);
  const [naming, setNaming] = useState<NamingMode>({ kind: "suffix" });
  const [conflict, setConflict] = useState<ConflictPolicy>(() => (getSettings().overwriteExisting ? "overwrite" : "skip"));
  const [dropOverlay, setDropOverlay] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const searchInputRef = useRef<HTMLInputElement>(null);

  // The latest settings, for the steps that run when a batch ends.
  const latestSettings = useRef(settings);
  useEffect(() => {
    latestSettings.current = settings;
  }, [settings]);

  const selectedFile = useMemo(() => files.find((f) => f.path === selectedPath) ?? null, [files, selectedPath]);
  const autoOutputDir = useMemo(
    () => automaticOutputDir(files[0]?.path, settings.defaultSuffix),
    [files, settings.defaultSuffix],
  );
  const effectiveOutputDir = outputDir || autoOutputDir;

  // ---- adding files -------------------------------------------------------------------------
  const { add } = fileList;

  const pickFiles = useCallback(async () => {
    const answer = await openDialog({ multiple: true, filters: [imageFilter] });
    const paths = pickedPaths(answer);
    if (paths.length === 0) return;
    add(await backendApi.makeFiles(paths));
  }, [add]);

  const pickFolder = useCallback(async () => {
    const answer = await openDialog({ directory: true });
    const [folder] = pickedPaths(answer);
    if (!folder) return;
    setPhase(phaseAtScanStart);
    try {
      add(await backendApi.scanFolder(folder, true));
    } finally {
      setPhase(phaseAtScanEnd);
    }
  }, [add]);

  const pickOutputDir = useCallback(async () => {
    const [folder] = pickedPaths(await openDialog({ directory: true }));
    if (folder) setOutputDir(folder);
  }, []);

  const addDroppedPaths = useCallback(
    async (paths: readonly string[] | null | undefined) => {
      if (!paths || paths.length === 0) return;
      setPhase(phaseAtScanStart);
      try {
        add(await scanDroppedPaths(paths, (p) => backendApi.scanFolder(p, true)));
      } finally {
        setPhase(phaseAtScanEnd);
      }
    },
    [add],
  );

  const reveal = useCallback((path: string) => {
    backendApi.revealInExplorer(path).catch((err: unknown) => console.error("reveal failed", path, err));
  }, []);

  // ---- converting ---------------------------------------------------------------------------
  // The batch, the single conversion, the notices and the right-click menus, with the four
  // batch-event listeners.
  const { toasts, pushToast, dismissToast } = useToasts();
  const { menu, openMenu, closeMenu } = useContextMenuState();
  const { runBatch, convertOne, openFileContextMenu, openListContextMenu, totalSavedBytes } = useBatchRun({
    fileList,
    phase,
    setPhase,
    pipeline,
    naming,
    conflict,
    outputDir,
    effectiveOutputDir,
    latestSettings,
    pushToast,
    openMenu,
    pickFiles: () => void pickFiles(),
    pickFolder: () => void pickFolder(),
  });

  // ---- start-up -----------------------------------------------------------------------------
  useEffect(() => {
    // The web view's own menu only in text fields and editable content; the program's menus
    // are opened by the list.
    const onContextMenu = (e: MouseEvent) => {
      if (!isTextTarget(e.target) || e.target instanceof HTMLSelectElement) e.preventDefault();
    };
    const onError = (e: ErrorEvent) => console.error("[Corvela]", e.error ?? e.message);
    const onRejection = (e: PromiseRejectionEvent) => console.error("[Corvela] rejection:", e.reason);
    document.addEventListener("contextmenu", onContextMenu);
    window.addEventListener("error", onError);
    window.addEventListener("unhandledrejection", onRejection);
    return () => {
      document.removeEventListener("contextmenu", onContextMenu);
      window.removeEventListener("error", onError);
      window.removeEventListener("unhandledrejection", onRejection);
    };
  }, []);

  useEffect(() => {
    let live = true;
    backendApi.listPresets().then(
      (list) => {
        if (live) setPresets(list);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  // Drops: the host's drag notifications and the page's own drag events.
  useDrops(addDroppedPaths, setDropOverlay);

  // Keyboard shortcuts.
  useShortcutKeys({ phase, helpOpen, runBatch, pickFiles, pickFolder, fileList }, setHelpOpen, searchInputRef);

  // ---- layout -------------------------------------------------------------------------------
  const running = phase.kind === "running";
  const convertDisabled = files.length === 0 || running;

  return (
    <div className="flex h-screen flex-col overflow-hidden bg-app-bg text-app-text" data-testid="app">
      <header className="flex shrink-0 items-center justify-between border-b border-app-border bg-app-surface px-4 py-2">
        <div className="flex items-center gap-2.5">
          <AppLogo size={30} />
          <span className="text-[15px] font-bold">Corvela</span>
          <span className="rounded bg-gradient-to-r from-brand-600 to-cyan-500 px-1.5 py-px text-[9px] font-bold tracking-wider text-white uppercase">
            {t("header.vorn")}
          </span>
        </div>
        <div className="flex items-center gap-1.5">
          <ToolbarButton icon={<FileIcon size={14} />} label={t("toolbar.files")} onClick={() => void pickFiles()} />
          <ToolbarButton icon={<FolderIcon size={14} />} label={t("toolbar.folder")} onClick={() => void pickFolder()} />
          <ToolbarButton
            icon={<EraserIcon size={14} />}
            label={t("toolbar.clear")}
            onClick={fileList.clear}
            disabled={files.length === 0}
          />
          <div className="mx-1.5 h-5 w-px bg-app-border" />
          <button
            type="button"
            onClick={() => setHelpOpen(true)}
            title="도움말 (?) — 빠른 시작 / 기능 / 단축키 / FAQ"
            className="flex h-8 w-8 items-center justify-center rounded-md border border-app-border text-[13px] font-bold text-app-text-muted hover:bg-zinc-100 hover:text-app-text dark:hover:bg-zinc-800"
            data-testid="help-button"
          >
            ?
          </button>
          <ThemeToggleButton />
          {/* The settings button opens the settings dialog in its overlay layer below. */}
          <button
            type="button"
            onClick={() => setSettingsOpen(true)}
            title="설정"
            aria-label="설정 열기"
            className="flex h-8 w-8 items-center justify-center rounded-md border border-app-border text-app-text-muted hover:bg-zinc-100 hover:text-app-text dark:hover:bg-zinc-800"
            data-testid="settings-button"
          >
            <GearIcon size={16} />
          </button>
        </div>
      </header>

      <main className="grid min-h-0 flex-1 grid-cols-[300px_minmax(0,1fr)_360px]">
        <section className="min-h-0 overflow-hidden border-r border-app-border bg-app-surface">
          <FileListPanel
            files={files}
            statuses={statuses}
            results={results}
            selectedPath={selectedPath}
            onSelect={fileList.setSelectedPath}
            onRemove={fileList.remove}
            onReveal={reveal}
            onConvertOne={convertOne}
            onPickFiles={() => void pickFiles()}
            onPickFolder={() => void pickFolder()}
            onContextMenu={openFileContextMenu}
            onEmptyContextMenu={openListContextMenu}
            searchInputRef={searchInputRef}
          />
        </section>
        <section
          className="min-h-0 min-w-0 overflow-hidden"
          style={{
            backgroundImage: "radial-gradient(rgba(15,23,42,0.04) 1px, transparent 1px)",
            backgroundSize: "16px 16px",
          }}
        >
          <PreviewPane file={selectedFile} pipeline={pipeline} />
        </section>
        <aside className="min-h-0 overflow-y-auto border-l border-app-border bg-app-surface" data-testid="options-column">
          <OptionsPanel
            pipeline={pipeline}
            setPipeline={setPipeline}
            presets={presets}
            naming={naming}
            setNaming={setNaming}
            conflict={conflict}
            setConflict={setConflict}
          />
        </aside>
      </main>

      <footer className="flex shrink-0 items-center gap-3 border-t border-app-border bg-app-surface px-4 py-2">
        <OutputDirButton
          outputDir={outputDir}
          autoOutputDir={autoOutputDir}
          onClick={() => void pickOutputDir()}
          onClear={() => setOutputDir(null)}
        />
        <div className="flex-1" />
        <FooterStatus status={phase} totalFiles={files.length} totalSavedBytes={totalSavedBytes} />
        <button
          type="button"
          onClick={runBatch}
          disabled={convertDisabled}
          className="flex items-center gap-1.5 rounded-lg bg-gradient-to-r from-brand-600 to-cyan-500 px-4 py-1.5 text-[13px] font-semibold text-white shadow-sm hover:brightness-110 disabled:cursor-not-allowed disabled:opacity-40 disabled:hover:brightness-100"
          data-testid="convert-button"
        >
          {running ? <SpinnerIcon size={14} /> : <PlayIcon size={13} />}
          {running ? ` ${phase.progress.done}/${phase.progress.total}` : ` ${files.length}장 변환`}
        </button>
      </footer>

      {/* Overlays, from the bottom: drop overlay, toasts, help dialog, settings dialog, context menu;
          the tooltips are drawn above them all. */}
      <div className="relative z-40">{dropOverlay && <DropOverlay />}</div>
      <div className="relative z-50">
        <ToastStack toasts={toasts} onDismiss={dismissToast} />
      </div>
      <div className="relative z-[60]">{helpOpen && <HelpDialog onClose={() => setHelpOpen(false)} />}</div>
      <div className="relative z-[70]">
        {settingsOpen && <SettingsDialog onClose={() => setSettingsOpen(false)} cliTab={<CliIntegrationTab />} />}
      </div>
      <div className="relative z-[80]">
        {menu && <ContextMenu x={menu.x} y={menu.y} items={menu.items} onClose={closeMenu} />}
      </div>
      <TooltipLayer />
    </div>
  );
}
