// The window's one pipeline record: the current value, a setter that replaces it, and an updating
// setter that stores a function's answer to the current value.
import { useCallback, useState } from "react";
import type { PipelineOptions } from "../lib/types";

export type PipelineUpdate = (change: (current: PipelineOptions) => PipelineOptions) => void;

export function usePipeline(
  initial: PipelineOptions | (() => PipelineOptions),
): [PipelineOptions, (next: PipelineOptions) => void, PipelineUpdate] {
  const [pipeline, setPipelineState] = useState<PipelineOptions>(initial);
  const setPipeline = useCallback((next: PipelineOptions) => setPipelineState(next), []);
  const updatePipeline = useCallback<PipelineUpdate>((change) => setPipelineState((current) => change(current)), []);
  return [pipeline, setPipeline, updatePipeline];
}
