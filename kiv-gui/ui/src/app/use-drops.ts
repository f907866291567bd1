// The window's drops: the native host's "drag:*" notifications and the page's own drag events
// drive the drop overlay and hand the dropped paths to the caller.
import { useEffect, useLayoutEffect, useRef } from "react";
import { onDragDrop } from "../lib/native";
import { pathsOfDroppedFiles } from "./add-files";

/** Subscribes for the window's life; `addDroppedPaths` may change, the latest one is called. */
export function useDrops(
  addDroppedPaths: (paths: readonly string[] | null | undefined) => Promise<void>,
  setDropOverlay: (shown: boolean) => void,
): void {
  // Drops. The native host hands every real drop to the page as "drag:*" notifications with the
  // dropped paths (and keeps the web view from opening the file); the page's own drag events
  // still drive the overlay and cancel the default action, and scan whatever paths the dropped
  // file objects carry, which is none in this web view. So one drop is scanned once.
  const addDroppedRef = useRef(addDroppedPaths);
  useLayoutEffect(() => {
    addDroppedRef.current = addDroppedPaths;
  }, [addDroppedPaths]);
  useEffect(() => {
    let stop: (() => void) | null = null;
    let live = true;
    onDragDrop((kind, payload) => {
      if (kind === "enter" || kind === "over") setDropOverlay(true);
      else if (kind === "leave") setDropOverlay(false);
      else {
        setDropOverlay(false);
        void addDroppedRef.current(payload.paths);
      }
    }).then(
      (unsubscribe) => {
        if (live) stop = unsubscribe;
        else unsubscribe();
      },
      (err: unknown) => console.error("drag-drop subscription failed", err),
    );
    const onDragOver = (e: DragEvent) => {
      e.preventDefault();
      setDropOverlay(true);
    };
    const onDragLeave = (e: DragEvent) => {
      if (!e.relatedTarget) setDropOverlay(false);
    };
    const onDrop = (e: DragEvent) => {
      e.preventDefault();
      setDropOverlay(false);
      const paths = pathsOfDroppedFiles(e.dataTransfer?.files);
      if (paths.length > 0) void addDroppedRef.current(paths);
    };
    window.addEventListener("dragover", onDragOver);
    window.addEventListener("dragleave", onDragLeave);
    window.addEventListener("drop", onDrop);
    return () => {
      live = false;
      stop?.();
      window.removeEventListener("dragover", onDragOver);
      window.removeEventListener("dragleave", onDragLeave);
      window.removeEventListener("drop", onDrop);
    };
  }, [setDropOverlay]);
}
