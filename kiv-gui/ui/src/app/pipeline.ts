// The pipeline record the whole window works with: where it starts, and the start-up copy of
// the settings into it. The record is JSON-shaped; a member never set stays absent (the backend
// applies its default) and null means an option is off. Key order is part of its identity,
// because presets are recognised by comparing JSON texts.
import type { AppSettings } from "../lib/settings";
import type { PipelineOptions } from "../lib/types";

/** The record each start of the window begins from. */
export const defaultPipeline: PipelineOptions = {
  resize: { mode: { kind: "width", px: 1080 }, filter: "lanczos3", no_upscale: true },
  effects: { round_radius: null, text_watermark: null },
  save: { format: "jpeg", quality: 85, png_compression: null },
  auto_orient: true,
  rotate: "none",
};

/** The settings the window copies into the pipeline once, when it starts. */
export type PipelineStartSettings = Pick<AppSettings, "defaultFormat" | "defaultQuality" | "autoOrient">;

/**
 * Replaces the save format and quality and `auto_orient` in place, keeping every key where it
 * stood. "keep-original" becomes a null format: an absent or null format keeps each input's own.
 */
export function withStartSettings(pipeline: PipelineOptions, settings: PipelineStartSettings): PipelineOptions {
  const format = settings.defaultFormat === "keep-original" ? null : settings.defaultFormat;
  return {
    ...pipeline,
    save: { ...pipeline.save, format, quality: settings.defaultQuality },
    auto_orient: settings.autoOrient,
  };
}
