// Intersection watchers shared by every row: one observer per root margin for the whole list,
// so listing or showing again a thousand rows does not make a thousand observers.

type Report = (intersecting: boolean) => void;

const watchers = new Map<string, { observer: IntersectionObserver; reports: Map<Element, Report> }>();

/**
 * Reports each change of whether `el` intersects the window's viewport grown by `rootMargin`
 * (the first report comes at once); returns the function that stops watching.
 */
export function watchIntersection(el: Element, rootMargin: string, report: Report): () => void {
  if (typeof IntersectionObserver === "undefined") return () => {};
  let watcher = watchers.get(rootMargin);
  if (!watcher) {
    const reports = new Map<Element, Report>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const e of entries) reports.get(e.target)?.(e.isIntersecting);
      },
      { rootMargin },
    );
    watcher = { observer, reports };
    watchers.set(rootMargin, watcher);
  }
  const { observer, reports } = watcher;
  reports.set(el, report);
  observer.observe(el);
  return () => {
    if (reports.get(el) !== report) return;
    reports.delete(el);
    observer.unobserve(el);
  };
}
