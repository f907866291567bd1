// Which rows of a long list are drawn: those within a few hundred pixels of the row area's
// visible band, with the rest of the list standing in as padding above and below them, so the
// scroll range stays the whole list's. A short list is drawn whole.
//
// Row heights are measured as rows are drawn. A row never drawn is guessed from a drawn row of the
// same kind (with or without a result line, with or without an error line): those lines are one
// line each, so rows of one kind are as tall as each other.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";
import type { FileInfo } from "../../lib/types";
import type { FileResult } from "./file-list-state";
import { rowTops, rowsBetween } from "./row-window";

/** The longest list drawn whole. */
export const drawnWhole = 64;
const gap = 1; // between rows
const margin = 8; // inside the row area, above and below the rows
const overscan = 320; // drawn beyond the visible band on either side
const firstGuess = 64; // the 48 px thumbnail and 8 px above and below it
const unknownView = 1000; // before the area has been laid out

export interface RowWindow {
  /** Only some rows are drawn; the browser must not move the scrolling as they come and go. */
  windowed: boolean;
  start: number;
  end: number;
  /** Stand-ins for the rows above `start` and from `end` on. */
  padTop: number;
  padBottom: number;
}

interface Measured {
  shape: string;
  height: number;
}
interface Sizes {
  byPath: ReadonlyMap<string, Measured>;
  byShape: ReadonlyMap<string, number>;
}

const rowShape = (result: FileResult | undefined) =>
  (result?.output_bytes !== undefined ? "result" : "") + (result?.error ? "+error" : "");

export function useRowWindow(
  areaRef: RefObject<HTMLElement | null>,
  listRef: RefObject<HTMLElement | null>,
  shown: readonly FileInfo[],
  results: ReadonlyMap<string, FileResult>,
): RowWindow {
  const windowed = shown.length > drawnWhole;
  const [view, setView] = useState({ top: 0, height: 0 });
  const [sizes, setSizes] = useState<Sizes>(() => ({ byPath: new Map(), byShape: new Map() }));

  const tops = useMemo(() => {
    if (!windowed) return null;
    const guessed = sizes.byShape.get("") ?? firstGuess;
    const heights = shown.map((f) => {
      const shape = rowShape(results.get(f.path));
      const measured = sizes.byPath.get(f.path);
      return measured?.shape === shape ? measured.height : (sizes.byShape.get(shape) ?? guessed);
    });
    return rowTops(heights, gap);
  }, [windowed, shown, results, sizes]);

  // The drawn rows' heights, each read with the kind of row it was drawn as.
  const latestResults = useRef(results);
  const measure = useCallback(() => {
    const list = listRef.current;
    if (!list) return;
    const read: [string, Measured][] = [];
    for (const el of Array.from(list.children)) {
      const path = el instanceof HTMLElement ? el.dataset.path : undefined;
      if (path !== undefined) {
        read.push([path, { shape: rowShape(latestResults.current.get(path)), height: el.getBoundingClientRect().height }]);
      }
    }
    setSizes((prev) => {
      const changed = read.filter(([path, m]) => {
        const was = prev.byPath.get(path);
        return !was || was.shape !== m.shape || Math.abs(was.height - m.height) > 0.25;
      });
      if (changed.length === 0) return prev;
      const byPath = new Map(prev.byPath);
      const byShape = new Map(prev.byShape);
      // A kind's guess follows the rows of that kind whose height is new.
      for (const [path, m] of changed) {
        byPath.set(path, m);
        byShape.set(m.shape, m.height);
      }
      return { byPath, byShape };
    });
  }, [listRef]);
  useLayoutEffect(() => {
    latestResults.current = results;
    if (windowed) measure();
  });

  // The area's scrolling and height, and the rows' heights when the column's width changes them.
  useLayoutEffect(() => {
    const area = areaRef.current;
    if (!windowed || !area) return;
    const readView = () =>
      setView((v) =>
        v.top === area.scrollTop && v.height === area.clientHeight ? v : { top: area.scrollTop, height: area.clientHeight },
      );
    readView();
    area.addEventListener("scroll", readView, { passive: true });
    const resized =
      typeof ResizeObserver === "undefined"
        ? null
        : new ResizeObserver(() => {
            readView();
            measure();
          });
    resized?.observe(area);
    if (listRef.current) resized?.observe(listRef.current);
    return () => {
      area.removeEventListener("scroll", readView);
      resized?.disconnect();
    };
  }, [windowed, areaRef, listRef, measure]);

  if (!tops) return { windowed, start: 0, end: shown.length, padTop: 0, padBottom: 0 };
  const n = shown.length;
  const height = view.height || unknownView;
  // Where the browser will put the scrolling once a shorter list has clamped it.
  const top = Math.max(0, Math.min(view.top, tops[n] - gap + 2 * margin - height));
  const [start, end] = rowsBetween(tops, top - margin - overscan, top - margin + height + overscan);
  return { windowed, start, end, padTop: tops[start], padBottom: tops[n] - tops[end] };
}
