// Presets: recognising the one the pipeline matches, applying one, and the record a save sends.
import type { PipelineOptions, Preset } from "../../lib/types";

function sameJson(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/**
 * A preset matches when its `resize`, `effects` and `save` each have the same compact JSON text
 * as the pipeline's: keys in the order held, nulls written, absent members left out. Rotation and
 * EXIF orientation play no part.
 */
export function presetMatches(preset: Preset, pipeline: PipelineOptions): boolean {
  return (
    sameJson(preset.resize, pipeline.resize) && sameJson(preset.effects, pipeline.effects) && sameJson(preset.save, pipeline.save)
  );
}

/** The built-in presets in the backend's order, then the user's. */
export function combinePresets(builtin: readonly Preset[], user: readonly Preset[]): Preset[] {
  return [...builtin, ...user];
}

/** The name of the first preset of the list that matches, or null. */
export function activePresetName(list: readonly Preset[], pipeline: PipelineOptions): string | null {
  return list.find((p) => presetMatches(p, pipeline))?.name ?? null;
}

/** The pipeline with the preset's records; rotation and EXIF orientation stay. */
export function applyPreset(pipeline: PipelineOptions, preset: Preset): PipelineOptions {
  return { ...pipeline, resize: preset.resize, effects: preset.effects, save: preset.save };
}

/** The prompt's answer as a preset name, or null when nothing is to be saved. */
export function presetNameFromAnswer(answer: string | null | undefined): string | null {
  const name = (answer ?? "").trim();
  return name === "" ? null : name;
}

/** The preset a save sends: the pipeline's resize, effects and save, described by the time. */
export function presetForSaving(name: string, pipeline: PipelineOptions, now: Date): Preset {
  return {
    name,
    description: `Saved ${now.toLocaleString()}`,
    resize: pipeline.resize,
    effects: pipeline.effects,
    save: pipeline.save,
  };
}

/** The tile's corner mark. */
export function tileMark(active: boolean, isUser: boolean): "✓" | "●" | null {
  if (active && !isUser) return "✓";
  if (!active && isUser) return "●";
  return null;
}
