// The presets section: the built-in and the user's presets as tiles, the active one marked,
// applying on a click, saving the current settings and deleting a user preset.
import { useCallback, useEffect, useMemo, useState } from "react";
import { backendApi } from "../../lib/backend-api";
import { confirm } from "../../lib/native";
import type { PipelineOptions, Preset } from "../../lib/types";
import { activePresetName, applyPreset, combinePresets, presetForSaving, presetNameFromAnswer, tileMark } from "./presets";
import { OptionSection } from "./widgets";

type SetPipeline = (change: (p: PipelineOptions) => PipelineOptions) => void;

/** The user's presets: loaded when the panel is first shown and again after each change. */
function useUserPresets() {
  const [user, setUser] = useState<Preset[]>([]);
  const reload = useCallback(() => {
    backendApi.listUserPresets().then(setUser, () => setUser([]));
  }, []);
  useEffect(reload, [reload]);
  return { user, reload };
}

async function askYesNo(question: string): Promise<boolean> {
  try {
    return (await confirm(question)) === true;
  } catch {
    return false;
  }
}

export function PresetsSection({
  presets,
  pipeline,
  setPipeline,
}: {
  presets: readonly Preset[];
  pipeline: PipelineOptions;
  setPipeline: SetPipeline;
}) {
  const { user, reload } = useUserPresets();
  const list = useMemo(() => combinePresets(presets, user), [presets, user]);
  const userNames = useMemo(() => new Set(user.map((p) => p.name)), [user]);
  const active = useMemo(() => activePresetName(list, pipeline), [list, pipeline]);

  const save = () => {
    const name = presetNameFromAnswer(window.prompt("프리셋 이름:"));
    if (name === null) return;
    backendApi
      .saveUserPreset(presetForSaving(name, pipeline, new Date()))
      .then(reload, (err: unknown) => console.error("saveUserPreset failed", err));
  };

  const remove = async (name: string) => {
    if (!(await askYesNo(`'${name}' 프리셋을 삭제할까요?`))) return;
    backendApi.deleteUserPreset(name).then(reload, (err: unknown) => console.error("deleteUserPreset failed", err));
  };

  const saveButton = (
    <button
      type="button"
      title="현재 설정을 프리셋으로 저장"
      onClick={save}
      className="rounded-md px-1.5 py-0.5 text-[11px] font-medium text-brand-600 hover:bg-brand-500/10 dark:text-brand-300"
    >
      + 저장
    </button>
  );

  return (
    <OptionSection title="프리셋" rightAction={saveButton}>
      <div className="grid grid-cols-3 gap-1.5" data-testid="preset-tiles">
        {list.map((preset, i) => {
          const isActive = preset.name === active;
          const isUser = userNames.has(preset.name);
          const mark = tileMark(isActive, isUser);
          return (
            <div key={`${i}:${preset.name}`} className="group relative">
              <button
                type="button"
                title={preset.description ?? preset.name}
                aria-pressed={isActive}
                data-preset={preset.name}
                onClick={() => setPipeline((p) => applyPreset(p, preset))}
                className={`w-full truncate rounded-md border px-2 py-1.5 pr-4 text-left text-[12px] transition-colors ${
                  isActive
                    ? "border-brand-500 bg-brand-500/15 font-medium text-brand-700 dark:text-brand-300"
                    : "border-app-border bg-app-surface text-app-text hover:border-zinc-400 dark:hover:border-zinc-600"
                }`}
              >
                {preset.name}
              </button>
              {mark && (
                <span
                  data-testid="tile-mark"
                  aria-hidden="true"
                  className={`pointer-events-none absolute top-0.5 right-1 text-[10px] leading-none ${
                    mark === "✓" ? "text-brand-600 dark:text-brand-300" : "text-brand-500"
                  } ${isUser ? "group-hover:hidden" : ""}`}
                >
                  {mark}
                </span>
              )}
              {isUser && (
                <button
                  type="button"
                  title={`'${preset.name}' 프리셋 삭제`}
                  aria-label={`'${preset.name}' 프리셋 삭제`}
                  onClick={(e) => {
                    e.stopPropagation();
                    void remove(preset.name);
                  }}
                  className="absolute -top-1.5 -right-1.5 hidden h-4 w-4 items-center justify-center rounded-full bg-red-500 text-[11px] leading-none text-white shadow group-hover:flex"
                >
                  ×
                </button>
              )}
            </div>
          );
        })}
      </div>
      {/* The hint's line stays reserved while a preset is active, so nothing below it moves. */}
      {list.length > 0 &&
        (active === null ? (
          <div className="text-[11px] text-app-text-muted" data-testid="preset-hint">
            사용자 설정 (저장하려면 + 저장)
          </div>
        ) : (
          <div className="invisible text-[11px]" aria-hidden="true">
            사용자 설정 (저장하려면 + 저장)
          </div>
        ))}
    </OptionSection>
  );
}
