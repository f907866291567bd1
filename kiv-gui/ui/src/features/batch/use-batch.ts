// Converting: the batch over the whole list followed through its events, one file on its own,
// the end-of-batch notice, chime and folder, and the two right-click menus.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { backendApi } from "../../lib/backend-api";
import { batchEvents } from "../../lib/batch-events";
import { errorText } from "../../lib/format";
import { hostIsWindows, separatorFor } from "../../lib/path-text";
import type { AppSettings } from "../../lib/settings";
import type {
  BatchItemEvent,
  BatchProgress,
  BatchSummary,
  ConflictPolicy,
  FileInfo,
  FileResult,
  FileStatus,
  NamingMode,
  PipelineOptions,
} from "../../lib/types";
import { batchDoneToast, batchFailedToast, singleDoneToast, singleFailedToast, type ToastText } from "./batch-texts";
import { playDoneChime } from "./chime";
import type { MenuItem } from "../../components/context-menu";
import { fileMenuItems, listMenuItems } from "./menus";
import { singleOutputPath } from "./output-path";
import type { BatchPhase } from "./phase";
import type { PushToast } from "../../components/toast-stack";

/** The file-list state and operations the conversions work on. */
export interface ConversionFileList {
  files: readonly FileInfo[];
  statuses: ReadonlyMap<string, FileStatus>;
  results: ReadonlyMap<string, FileResult>;
  setSelectedPath: (path: string | null) => void;
  remove: (path: string) => void;
  clear: () => void;
  setStatus: (path: string, status: FileStatus) => void;
  setResult: (path: string, result: FileResult) => void;
  markAllQueued: () => void;
}

export interface BatchRunInput {
  fileList: ConversionFileList;
  phase: BatchPhase;
  setPhase: (phase: BatchPhase) => void;
  pipeline: PipelineOptions;
  naming: NamingMode;
  conflict: ConflictPolicy;
  /** The folder the user picked, or null. */
  outputDir: string | null;
  /** The picked folder, else the automatic one; null when there is neither. */
  effectiveOutputDir: string | null;
  pushToast: PushToast;
  /** The settings as they are now; read when a batch ends. */
  latestSettings: { readonly current: Pick<AppSettings, "soundOnDone" | "openOutputAfterDone"> };
  openMenu: (x: number, y: number, items: MenuItem[]) => void;
  pickFiles: () => void;
  pickFolder: () => void;
}

/** Bytes saved over the listed files' latest results; an output larger than its input saves 0. */
export function totalSavedBytes(files: readonly FileInfo[], results: ReadonlyMap<string, FileResult>): number {
  let saved = 0;
  for (const f of files) {
    const out = results.get(f.path)?.output_bytes;
    if (out !== undefined) saved += Math.max(0, f.size_bytes - out);
  }
  return saved;
}

/** The folder a finished batch opens: the output folder, else the first result's folder. */
export function folderToReveal(
  effectiveOutputDir: string | null,
  files: readonly FileInfo[],
  results: ReadonlyMap<string, FileResult>,
  windows = hostIsWindows(),
): string | null {
  if (effectiveOutputDir) return effectiveOutputDir;
  for (const f of files) {
    const out = results.get(f.path)?.output_path;
    if (!out) continue;
    const cut = out.lastIndexOf(separatorFor(out, windows));
    return cut >= 0 ? out.slice(0, cut) : null;
  }
  return null;
}

export function useBatchRun(input: BatchRunInput) {
  const latest = useRef(input);
  latest.current = input;
  // The phase as last set, ahead of the next render: the summary's two arrivals (event and
  // answer) may come before React has drawn the first.
  const phaseNow = useRef<BatchPhase>(input.phase);
  phaseNow.current = input.phase;
  const batchNumber = useRef(0);
  // The running batch's paths and those of them whose item has finished: the progress shown is
  // the finished count, which only grows (the progress events carry the items' start numbers,
  // which run backwards when items overlap).
  const batchPaths = useRef<ReadonlySet<string>>(new Set());
  const finished = useRef(new Set<string>());
  const [ending, setEnding] = useState<BatchSummary | null>(null);

  const toast = useCallback((t: ToastText) => latest.current.pushToast(t.kind, t.message, t.sub), []);

  const setPhase = useCallback((phase: BatchPhase) => {
    phaseNow.current = phase;
    latest.current.setPhase(phase);
  }, []);

  const finish = useCallback(
    (report: BatchSummary) => {
      const turned = phaseNow.current.kind !== "done";
      setPhase({ kind: "done", report });
      if (turned) setEnding(report);
    },
    [setPhase],
  );

  // The end-of-batch steps run after the rows have taken every result that came before the
  // summary, so the saved bytes are counted over them.
  useEffect(() => {
    if (!ending) return;
    setEnding(null);
    const { fileList, effectiveOutputDir } = latest.current;
    const t = batchDoneToast(ending, totalSavedBytes(fileList.files, fileList.results));
    if (t) toast(t);
    if (ending.processed > 0) {
      const settings = latest.current.latestSettings.current;
      if (settings.soundOnDone) playDoneChime();
      if (settings.openOutputAfterDone) {
        const folder = folderToReveal(effectiveOutputDir, fileList.files, fileList.results);
        if (folder) backendApi.revealInExplorer(folder).catch(() => {});
      }
    }
  }, [ending, toast]);

  useEffect(() => {
    const onItemStart = (e: BatchItemEvent) => latest.current.fileList.setStatus(e.path, "running");
    const onItemDone = (e: BatchItemEvent) => {
      const { setStatus, setResult } = latest.current.fileList;
      if (e.status === "done") {
        setStatus(e.path, "done");
        setResult(e.path, { output_bytes: e.output_bytes, output_path: e.output_path });
      } else if (e.status === "skipped") {
        // Nothing was written: the row looks like those of the items skipped before they start.
        setStatus(e.path, "queued");
      } else {
        setStatus(e.path, "failed");
        setResult(e.path, { error: e.error });
      }
      if (!batchPaths.current.has(e.path) || finished.current.has(e.path)) return;
      finished.current.add(e.path);
      const now = phaseNow.current;
      if (now.kind === "running") setPhase({ kind: "running", progress: { ...now.progress, done: finished.current.size } });
    };
    const onProgress = (progress: BatchProgress) => {
      setPhase({ kind: "running", progress: { ...progress, done: finished.current.size } });
    };
    const subscriptions = [
      batchEvents.onBatchItemStart(onItemStart),
      batchEvents.onBatchItemDone(onItemDone),
      batchEvents.onBatchProgress(onProgress),
      batchEvents.onBatchDone(finish),
    ];
    return () => {
      for (const s of subscriptions)
        s.then(
          (stop) => stop(),
          () => {},
        );
    };
  }, [finish, setPhase]);

  const runBatch = useCallback(() => {
    const { fileList, pipeline, naming, conflict, effectiveOutputDir } = latest.current;
    const paths = fileList.files.map((f) => f.path);
    if (paths.length === 0) return;
    const number = ++batchNumber.current;
    batchPaths.current = new Set(paths);
    finished.current = new Set();
    fileList.markAllQueued();
    setPhase({ kind: "running", progress: { done: 0, total: paths.length, current: null } });
    backendApi.resizeBatch(paths, pipeline, effectiveOutputDir ?? null, null, naming, conflict).then(
      (report) => {
        if (number === batchNumber.current) finish(report);
      },
      (err: unknown) => {
        console.error("[Corvela] batch failed", err);
        if (number !== batchNumber.current) return;
        setPhase({ kind: "idle" });
        toast(batchFailedToast(errorText(err)));
      },
    );
  }, [finish, setPhase, toast]);

  const convertOne = useCallback(
    (path: string) => {
      const { fileList, pipeline, outputDir } = latest.current;
      const file = fileList.files.find((f) => f.path === path);
      if (!file) return;
      fileList.setStatus(path, "running");
      const output = singleOutputPath(file, outputDir, pipeline.save?.format);
      backendApi.resizeOneWithStats(path, output, pipeline).then(
        (stats) => {
          const { setStatus, setResult } = latest.current.fileList;
          setStatus(path, "done");
          setResult(path, { output_bytes: stats.output_bytes, output_path: stats.output_path, elapsed_ms: stats.elapsed_ms });
          toast(singleDoneToast(file.name, stats.elapsed_ms));
        },
        (err: unknown) => {
          const { setStatus, setResult } = latest.current.fileList;
          const text = errorText(err);
          setStatus(path, "failed");
          setResult(path, { error: text });
          toast(singleFailedToast(file.name, text));
        },
      );
    },
    [toast],
  );

  const openFileContextMenu = useCallback(
    (path: string, x: number, y: number) => {
      const { fileList, openMenu } = latest.current;
      const file = fileList.files.find((f) => f.path === path);
      if (!file) return;
      openMenu(
        x,
        y,
        fileMenuItems({
          file,
          status: fileList.statuses.get(path) ?? "idle",
          outputPath: fileList.results.get(path)?.output_path,
          convertOne,
          select: (p) => latest.current.fileList.setSelectedPath(p),
          reveal: (p) => backendApi.revealInExplorer(p),
          remove: (p) => latest.current.fileList.remove(p),
        }),
      );
    },
    [convertOne],
  );

  const openListContextMenu = useCallback(
    (x: number, y: number) => {
      const { fileList, openMenu } = latest.current;
      openMenu(
        x,
        y,
        listMenuItems({
          fileCount: fileList.files.length,
          running: phaseNow.current.kind === "running",
          pickFiles: () => latest.current.pickFiles(),
          pickFolder: () => latest.current.pickFolder(),
          runBatch,
          clear: () => latest.current.fileList.clear(),
        }),
      );
    },
    [runBatch],
  );

  const saved = useMemo(
    () => totalSavedBytes(input.fileList.files, input.fileList.results),
    [input.fileList.files, input.fileList.results],
  );

  return { runBatch, convertOne, openFileContextMenu, openListContextMenu, totalSavedBytes: saved };
}
