// The left column: the counter line with its status badges, the name search, and the rows (or
// the empty state, or the line saying that nothing matches).
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent, type RefObject } from "react";
import { backendApi } from "../../lib/backend-api";
import { useTranslate } from "../../lib/i18n";
import { useSettings } from "../../lib/settings";
import type { FileInfo, FileStatus } from "../../lib/types";
import { CrossIcon, DownloadIcon, FileIcon, FolderIcon, SearchIcon } from "../../components/line-icons";
import { filterFiles, statusCounts, type FileResult } from "./file-list-state";
import { FileRow } from "./file-row";
import { thumbnailEdge } from "./thumbnail";
import { ThumbnailStore } from "./thumbnail-store";
import { useRowWindow } from "./use-row-window";

export interface FileListPanelProps {
  files: readonly FileInfo[];
  statuses: ReadonlyMap<string, FileStatus>;
  results: ReadonlyMap<string, FileResult>;
  selectedPath: string | null;
  onSelect: (path: string) => void;
  onRemove: (path: string) => void;
  onReveal?: (outputPath: string) => void;
  onConvertOne?: (path: string) => void;
  onPickFiles?: () => void;
  onPickFolder?: () => void;
  onContextMenu?: (path: string, x: number, y: number) => void;
  onEmptyContextMenu?: (x: number, y: number) => void;
  searchInputRef?: RefObject<HTMLInputElement | null>;
}

export function FileListPanel(props: FileListPanelProps) {
  const { files, statuses, results, selectedPath, onSelect, onRemove, onContextMenu, onEmptyContextMenu } = props;
  const t = useTranslate();
  const [settings] = useSettings();
  const [search, setSearch] = useState("");
  const shown = useMemo(() => filterFiles(files, search), [files, search]);
  const counts = useMemo(() => statusCounts(statuses), [statuses]);
  const edge = thumbnailEdge(settings.thumbnailSize);
  const thumbnails = useThumbnails(shown, edge);
  const areaRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const drawn = useRowWindow(areaRef, listRef, shown, results);

  const onAreaContextMenu = useCallback(
    (e: MouseEvent) => {
      // A row that handled the click has stopped it already.
      if (!onEmptyContextMenu) return;
      e.preventDefault();
      onEmptyContextMenu(e.clientX, e.clientY);
    },
    [onEmptyContextMenu],
  );

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="file-list">
      <div className="flex items-center justify-between px-3 pt-3 pb-2 text-[12px] text-app-text-muted">
        <span data-testid="file-count">
          {t("files.count")} · {files.length}
          {search.trim() !== "" && shown.length !== files.length && ` (${shown.length})`}
        </span>
        {(counts.running > 0 || counts.done > 0 || counts.failed > 0) && (
          <span className="flex gap-1 text-[11px] font-medium" data-testid="status-counts">
            {counts.running > 0 && (
              <span className="rounded bg-brand-500/15 px-1.5 text-brand-600 dark:text-brand-300">▶ {counts.running}</span>
            )}
            {counts.done > 0 && (
              <span className="rounded bg-emerald-500/15 px-1.5 text-emerald-600 dark:text-emerald-300">✓ {counts.done}</span>
            )}
            {counts.failed > 0 && (
              <span className="rounded bg-red-500/15 px-1.5 text-red-600 dark:text-red-300">! {counts.failed}</span>
            )}
          </span>
        )}
      </div>
      {files.length > 0 && (
        <div className="px-3 pb-2">
          <div className="flex items-center gap-2 rounded-md border border-app-border bg-app-surface px-2 py-1 focus-within:ring-1 focus-within:ring-brand-500">
            <SearchIcon size={14} className="shrink-0 text-app-text-muted" />
            <input
              ref={props.searchInputRef}
              type="text"
              value={search}
              onChange={(e) => setSearch(e.target.value)}
              placeholder={t("files.search.placeholder")}
              className="min-w-0 flex-1 bg-transparent text-[12px] text-app-text outline-none placeholder:text-app-text-muted"
              data-testid="file-search"
            />
            {search !== "" && (
              <button
                type="button"
                title="검색 지우기"
                aria-label="검색 지우기"
                onClick={() => setSearch("")}
                className="text-app-text-muted hover:text-app-text"
              >
                <CrossIcon size={12} />
              </button>
            )}
          </div>
        </div>
      )}
      <div
        ref={areaRef}
        className={"min-h-0 flex-1 overflow-y-auto p-2" + (drawn.windowed ? " [overflow-anchor:none]" : "")}
        onContextMenu={onAreaContextMenu}
        data-testid="file-rows"
      >
        {files.length === 0 ? (
          <FileListEmptyState onPickFiles={props.onPickFiles} onPickFolder={props.onPickFolder} />
        ) : shown.length === 0 ? (
          <div className="px-3 py-8 text-center text-[12px] whitespace-pre-wrap text-app-text-muted" data-testid="no-match">
            "{search}" — {t("files.search.empty")}
          </div>
        ) : (
          <div
            ref={listRef}
            role="list"
            className="flex flex-col gap-px"
            style={drawn.padTop || drawn.padBottom ? { paddingTop: drawn.padTop, paddingBottom: drawn.padBottom } : undefined}
          >
            {shown.slice(drawn.start, drawn.end).map((f) => (
              <FileRow
                key={f.path}
                file={f}
                status={statuses.get(f.path) ?? "idle"}
                result={results.get(f.path)}
                selected={f.path === selectedPath}
                thumbnails={thumbnails}
                onSelect={onSelect}
                onRemove={onRemove}
                onContextMenu={onContextMenu}
                onReveal={props.onReveal}
                onConvertOne={props.onConvertOne}
              />
            ))}
          </div>
        )}
      </div>
    </div>
  );
}

// The thumbnails of the shown paths, at the given edge. A path the list stops showing forgets its
// thumbnail; every request still under way is dropped when the panel goes away.
function useThumbnails(shown: readonly FileInfo[], edge: number): ThumbnailStore {
  const [store] = useState(() => new ThumbnailStore((path, e) => backendApi.makeThumbnail(path, e), edge));
  useEffect(() => store.setEdge(edge), [store, edge]);
  useEffect(() => store.keepOnly(shown.map((f) => f.path)), [store, shown]);
  useEffect(() => () => store.keepOnly([]), [store]);
  return store;
}

export function FileListEmptyState(props: { onPickFiles?: () => void; onPickFolder?: () => void }) {
  const t = useTranslate();
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 px-6 py-10 text-center" data-testid="file-list-empty">
      <div className="mb-2 flex h-16 w-16 items-center justify-center rounded-2xl border-2 border-dashed border-zinc-300 text-app-text-muted dark:border-zinc-700">
        <DownloadIcon size={26} />
      </div>
      <div className="text-[14px] font-semibold text-app-text">{t("files.empty.title")}</div>
      <div className="text-[12px] text-app-text-muted">{t("files.empty.hint")}</div>
      <div className="font-mono text-[10px] text-app-text-muted">{t("files.empty.formats")}</div>
      {(props.onPickFiles || props.onPickFolder) && (
        <div className="mt-3 flex w-full max-w-[180px] flex-col gap-2">
          {props.onPickFiles && (
            <button
              type="button"
              onClick={props.onPickFiles}
              className="flex items-center justify-center gap-2 rounded-md bg-brand-600 px-3 py-1.5 text-[12px] font-medium text-white hover:bg-brand-500"
            >
              <FileIcon size={14} />
              {t("toolbar.files")}
            </button>
          )}
          {props.onPickFolder && (
            <button
              type="button"
              onClick={props.onPickFolder}
              className="flex items-center justify-center gap-2 rounded-md border border-brand-500 px-3 py-1.5 text-[12px] font-medium text-brand-600 hover:bg-brand-500/10 dark:text-brand-300"
            >
              <FolderIcon size={14} />
              {t("toolbar.folder")}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
