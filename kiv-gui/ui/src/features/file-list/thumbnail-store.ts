// The list's thumbnails, held per path by the panel rather than by the rows, so that a row drawn
// again after scrolling out of view and back finds its picture (and its seen flag) where it left
// them and asks for nothing. A path the list stops showing (hidden by the search, or removed)
// forgets both; shown again, it starts unseen.

export interface ThumbnailState {
  /** The row has come into view once; never false again while the path is shown. */
  seen: boolean;
  /** The PNG data URL, or none yet. */
  thumb: string | null;
  /** A request is under way. */
  loading: boolean;
}

const unseen: ThumbnailState = { seen: false, thumb: null, loading: false };

interface Entry {
  state: ThumbnailState;
  /** The number of the request under way; an answer carrying another one is dropped. */
  request: number;
}

export type ThumbnailRequest = (path: string, edge: number) => Promise<string>;

export class ThumbnailStore {
  private readonly entries = new Map<string, Entry>();
  private readonly listeners = new Map<string, Set<() => void>>();
  private requests = 0;
  private readonly request: ThumbnailRequest;
  private edge: number;

  constructor(request: ThumbnailRequest, edge: number) {
    this.request = request;
    this.edge = edge;
  }

  /** The path's state; the same object for as long as it does not change. */
  get(path: string): ThumbnailState {
    return this.entries.get(path)?.state ?? unseen;
  }

  /** Calls `listener` after each change of the path's state; returns the function that stops it. */
  subscribe(path: string, listener: () => void): () => void {
    let set = this.listeners.get(path);
    if (!set) {
      set = new Set();
      this.listeners.set(path, set);
    }
    set.add(listener);
    return () => {
      set.delete(listener);
      if (set.size === 0 && this.listeners.get(path) === set) this.listeners.delete(path);
    };
  }

  /** The row of `path` has come into view: the first time, it asks for its thumbnail. */
  see(path: string): void {
    if (this.entries.has(path)) return;
    this.ask(path, null);
  }

  /** A new edge: every seen path asks again, keeping its picture until the new one arrives. */
  setEdge(edge: number): void {
    if (edge === this.edge) return;
    this.edge = edge;
    for (const [path, entry] of this.entries) this.ask(path, entry.state.thumb);
  }

  /** Forgets every path not in `paths`, dropping its request. */
  keepOnly(paths: Iterable<string>): void {
    const kept = new Set(paths);
    for (const path of [...this.entries.keys()]) {
      if (kept.has(path)) continue;
      this.entries.delete(path);
      this.tell(path);
    }
  }

  private ask(path: string, thumb: string | null): void {
    const request = ++this.requests;
    this.put(path, { state: { seen: true, thumb, loading: true }, request });
    const settle = (next: string | null) => {
      const entry = this.entries.get(path);
      if (entry?.request !== request) return; // dropped
      // A refused request keeps what the row showed, standing still.
      this.put(path, { state: { seen: true, thumb: next ?? entry.state.thumb, loading: false }, request });
    };
    this.request(path, this.edge).then(settle, () => settle(null));
  }

  private put(path: string, entry: Entry): void {
    this.entries.set(path, entry);
    this.tell(path);
  }

  private tell(path: string): void {
    const set = this.listeners.get(path);
    if (set) for (const listener of [...set]) listener();
  }
}
