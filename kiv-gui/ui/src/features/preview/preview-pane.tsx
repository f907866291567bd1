// The centre column: the selected file's name and dimensions with the size the pipeline will
// give it, and its source picture beside the pipeline's result. The result follows the pipeline
// 250 ms after the last edit; answers are cached for the page, and only the newest request's
// answer is shown.
import { useEffect, useMemo, useRef, useState } from "react";
import { backendApi } from "../../lib/backend-api";
import { errorText } from "../../lib/format";
import { useSettings } from "../../lib/settings";
import type { FileInfo, PipelineOptions } from "../../lib/types";
import { ArrowRightIcon, PictureIcon } from "../../components/line-icons";
import { predictOutputSize } from "./predict-output-size";
import { previewCache, previewCacheKey, previewMaxEdge } from "./preview-cache";
import { PreviewImagePanel } from "./preview-image-panel";
import { useDebounced } from "./use-debounced";

export interface PreviewPaneProps {
  file: FileInfo | null;
  pipeline: PipelineOptions;
}

export function PreviewPane({ file, pipeline }: PreviewPaneProps) {
  const [settings] = useSettings();
  const edge = previewMaxEdge(settings.previewQuality);
  const debounced = useDebounced(pipeline, 250);
  const path = file?.path ?? null;
  // The source picture with the path it shows.
  const [source, setSource] = useState<{ path: string; url: string } | null>(null);
  const [sourceLoading, setSourceLoading] = useState(false);
  const [result, setResult] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const runRef = useRef(0);
  // The selection as of the latest render: an answer that arrives after it was cleared is only
  // cached, not shown.
  const pathRef = useRef(path);
  useEffect(() => {
    pathRef.current = path;
  }, [path]);

  // Source picture: a request per path and edge; an answer for an older one is dropped.
  useEffect(() => {
    if (path === null) {
      setSource(null);
      setResult(null);
      setFailure(null);
      return;
    }
    let dropped = false;
    setSourceLoading(true);
    backendApi.makeThumbnail(path, edge).then(
      (url) => {
        if (dropped) return;
        setSource({ path, url });
        setSourceLoading(false);
      },
      // A picture of this file at another edge stays; another file's picture must not stand
      // under this file's name.
      () => {
        if (dropped) return;
        setSource((shown) => (shown && shown.path === path ? shown : null));
        setSourceLoading(false);
      },
    );
    return () => {
      dropped = true;
    };
  }, [path, edge]);

  // Result picture: every run takes a new number; only the newest run's answer counts.
  useEffect(() => {
    if (path === null) return;
    const run = ++runRef.current;
    const key = previewCacheKey(path, debounced);
    const hit = previewCache.get(key);
    if (hit !== undefined) {
      setResult(hit);
      setLoading(false);
      setFailure(null);
      return;
    }
    setLoading(true);
    setFailure(null);
    backendApi.previewPipeline(path, debounced, edge).then(
      (url) => {
        if (run !== runRef.current) return;
        previewCache.put(key, url);
        setLoading(false);
        if (pathRef.current === null) return;
        setResult(url);
        setFailure(null);
      },
      (err: unknown) => {
        if (run !== runRef.current) return;
        setLoading(false);
        setFailure(errorText(err));
      },
    );
  }, [path, debounced, edge]);

  const predicted = useMemo(() => (file ? predictOutputSize(file, pipeline) : null), [file, pipeline]);

  if (!file) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-2 text-center" data-testid="preview-empty">
        <div className="mb-2 flex h-20 w-20 items-center justify-center rounded-2xl bg-zinc-200/70 text-app-text-muted dark:bg-zinc-800/70">
          <PictureIcon size={34} />
        </div>
        <div className="text-[15px] font-semibold text-app-text">이미지를 선택하세요</div>
        <div className="text-[12px] text-app-text-muted">왼쪽 목록에서 클릭하면 미리보기와 변환 결과가 표시됩니다</div>
      </div>
    );
  }

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="preview">
      <div className="border-b border-app-border px-4 py-2">
        <div className="truncate text-[13px] font-semibold text-app-text" data-testid="preview-name">
          {file.name}
        </div>
        <div className="flex items-center gap-1.5 font-mono text-[11px] text-app-text-muted" data-testid="preview-dims">
          <span>{file.width && file.height ? `${file.width}×${file.height}` : "…"}</span>
          {predicted && (
            <>
              <ArrowRightIcon size={12} />
              <span className="text-brand-600 dark:text-brand-400" data-testid="preview-predicted">
                {predicted.w}×{predicted.h}
              </span>
            </>
          )}
        </div>
      </div>
      <div className="grid min-h-0 flex-1 grid-cols-2 gap-3 p-3">
        <PreviewImagePanel label="원본" src={source?.url ?? null} loading={sourceLoading} />
        <PreviewImagePanel label="결과" src={result} loading={loading} error={failure} />
      </div>
    </div>
  );
}
