// The file-name section: the naming mode with its numbered fields, and the collision policy.
import type { ConflictPolicy, NamingMode } from "../../lib/types";
import { conflictButtons, namingButtons, namingExample, namingRecord, setNumberedMember } from "./naming";
import { paddingValue, startValue } from "./numbers";
import { ChoiceButton, NumberBox } from "./widgets";

export function NamingControl({ naming, setNaming }: { naming: NamingMode; setNaming: (naming: NamingMode) => void }) {
  return (
    <div className="space-y-2" data-testid="naming">
      <div className="grid grid-cols-3 gap-1.5">
        {namingButtons.map((b) => (
          <ChoiceButton
            key={b.kind}
            active={naming.kind === b.kind}
            title={b.title}
            onClick={() => setNaming(namingRecord(b.kind))}
          >
            {b.label}
          </ChoiceButton>
        ))}
      </div>
      {naming.kind === "numbered" && (
        <>
          <div className="flex gap-2">
            <label className="block min-w-0 flex-[2]">
              <div className="mb-1 text-[11px] text-app-text-muted">접두어</div>
              <input
                type="text"
                aria-label="접두어"
                value={naming.prefix}
                placeholder="kiv"
                onChange={(e) => setNaming(setNumberedMember(naming, "prefix", e.target.value))}
                className="w-full min-w-0 rounded-md border border-app-border bg-app-surface px-2 py-1 text-[13px] text-app-text outline-none focus:border-brand-500"
              />
            </label>
            <label className="block min-w-0 flex-1">
              <div className="mb-1 text-[11px] text-app-text-muted">시작</div>
              <NumberBox
                label="시작"
                min={0}
                value={naming.start}
                read={startValue}
                onChange={(v) => setNaming(setNumberedMember(naming, "start", v))}
              />
            </label>
            <label className="block min-w-0 flex-1">
              <div className="mb-1 text-[11px] text-app-text-muted">자릿수</div>
              <NumberBox
                label="자릿수"
                min={1}
                value={naming.padding}
                read={paddingValue}
                onChange={(v) => setNaming(setNumberedMember(naming, "padding", v))}
              />
            </label>
          </div>
          <div className="font-mono text-[11px] text-app-text-muted" data-testid="naming-example">
            {namingExample(naming)}
          </div>
        </>
      )}
    </div>
  );
}

export function ConflictButtons({
  conflict,
  setConflict,
}: {
  conflict: ConflictPolicy;
  setConflict: (conflict: ConflictPolicy) => void;
}) {
  return (
    <div className="space-y-1.5" data-testid="conflict">
      <div className="text-[11px] text-app-text-muted">충돌 시</div>
      <div className="grid grid-cols-3 gap-1.5">
        {conflictButtons.map((b) => (
          <ChoiceButton key={b.value} active={conflict === b.value} title={b.title} onClick={() => setConflict(b.value)}>
            {b.label}
          </ChoiceButton>
        ))}
      </div>
    </div>
  );
}
