// The settings dialog's command-line tab: the tool folder and its PATH state, the registered
// command names, adding a name, the Explorer context menu and the tool's usage example. All the
// work is done by the backend; the tab only shows what it answers.
import { useCallback, useEffect, useRef, useState } from "react";
import { CrossIcon } from "../../components/line-icons";
import { SettingField } from "../../components/setting-field";
import { backendApi } from "../../lib/backend-api";
import { confirm } from "../../lib/native";
import type { CliStatus } from "../../lib/types";
import {
  defaultCommandName,
  filterCommandName,
  menuNeedsToolTitle,
  menuSwitchAllowed,
  notices,
  oneClickOffered,
  removeQuestion,
  usageLines,
  type CliNotice,
} from "./model";

const code = "rounded bg-zinc-100 px-1 py-0.5 font-mono text-[11px] text-zinc-700 dark:bg-zinc-800 dark:text-zinc-200";

export function CliIntegrationTab() {
  const [status, setStatus] = useState<CliStatus | null>(null);
  const [menu, setMenu] = useState<boolean | null>(null);
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState<CliNotice | null>(null);

  // Answers that arrive after the tab went away, or after a newer request, change nothing.
  const alive = useRef(true);
  const statusRequest = useRef(0);
  const menuRequest = useRef(0);

  const refresh = useCallback(() => {
    const s = ++statusRequest.current;
    const m = ++menuRequest.current;
    backendApi.cliStatus().then(
      (answer) => {
        if (alive.current && s === statusRequest.current) setStatus(answer);
      },
      () => {
        // The status stays as it was.
      },
    );
    backendApi.contextMenuStatus().then(
      (answer) => {
        if (alive.current && m === menuRequest.current) setMenu(answer === true);
      },
      () => {
        if (alive.current && m === menuRequest.current) setMenu(false);
      },
    );
  }, []);

  useEffect(() => {
    alive.current = true;
    refresh();
    return () => {
      alive.current = false;
    };
  }, [refresh]);

  // One action at a time: busy while its command runs, cleared once the refresh has started.
  const act = async (command: () => Promise<CliNotice>, onSuccess?: () => void) => {
    setBusy(true);
    setNotice(null);
    try {
      const ok = await command();
      if (!alive.current) return;
      setNotice(ok);
      onSuccess?.();
      refresh();
    } catch (err) {
      if (alive.current) setNotice(notices.failed(err));
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  const register = (target: string) => {
    if (busy || target === "") return;
    void act(
      async () => notices.installed(target, await backendApi.cliInstall(target)),
      () => setName(""),
    );
  };

  const remove = async (target: string) => {
    // A question that fails counts as no.
    const yes = await confirm(removeQuestion(target)).then(
      (answer) => answer === true,
      () => false,
    );
    if (!yes || !alive.current) return;
    await act(async () => {
      await backendApi.cliUninstall(target);
      return notices.removed(target);
    });
  };

  const switchMenu = () => {
    const registered = menu === true;
    void act(async () => {
      if (registered) {
        await backendApi.contextMenuUninstall();
        return notices.menuRemoved();
      }
      await backendApi.contextMenuInstall();
      return notices.menuInstalled();
    });
  };

  const menuAllowed = menuSwitchAllowed(status);
  const names = status?.installed ?? [];

  return (
    <div className="space-y-5 text-sm">
      <div>
        <h3 className="text-base font-semibold">CLI 통합</h3>
        <p className="mt-1 text-xs leading-relaxed text-zinc-500 dark:text-zinc-400">
          cmd/PowerShell에서 명령어로 호출할 수 있도록 등록합니다. 여러 이름을 추가하면 모두 동일하게 작동합니다 (예:{" "}
          <code className={code}>kiv</code>, <code className={code}>kivr</code>, <code className={code}>picresize</code>).
        </p>
      </div>

      <SettingField label="설치 폴더" hint="이 폴더가 사용자 PATH에 자동 등록됩니다">
        <div
          className="rounded-md border border-zinc-200 bg-zinc-50 px-3 py-2 font-mono text-[11px] break-all dark:border-zinc-700 dark:bg-zinc-800/60"
          data-testid="cli-bin-dir"
        >
          {status ? status.bin_dir : "…"}
        </div>
        {status &&
          (status.on_path ? (
            <div className="mt-1 text-[11px] text-emerald-600 dark:text-emerald-400">✓ PATH 등록됨</div>
          ) : (
            <div className="mt-1 text-[11px] text-amber-600 dark:text-amber-400">
              ⚠ PATH 미등록 — 명령어 추가 시 자동 등록됩니다
            </div>
          ))}
      </SettingField>

      <SettingField label="등록된 명령어" hint="cmd에서 입력하면 변환이 시작되는 이름">
        {names.length > 0 ? (
          <div className="flex flex-wrap gap-1.5">
            {names.map((n) => (
              <span
                key={n}
                className="inline-flex items-center gap-1 rounded-md border border-brand-500/60 bg-brand-50 py-0.5 pr-1 pl-2 dark:bg-brand-500/10"
              >
                <span className="font-mono font-medium text-brand-600 dark:text-brand-300">{n}</span>
                <button
                  type="button"
                  title={`${n} 제거`}
                  disabled={busy}
                  onClick={() => void remove(n)}
                  className="flex h-4 w-4 items-center justify-center rounded text-brand-500 hover:text-red-600 disabled:cursor-not-allowed disabled:opacity-40 dark:hover:text-red-400"
                >
                  <CrossIcon size={11} strokeWidth={3} />
                </button>
              </span>
            ))}
          </div>
        ) : (
          <div className="text-xs text-zinc-500 dark:text-zinc-400">등록된 명령어가 없습니다</div>
        )}
      </SettingField>

      <SettingField label="새 명령어 추가" hint="영문/숫자/_/- 만 가능">
        <div className="flex gap-2">
          <input
            type="text"
            value={name}
            placeholder="kiv"
            disabled={busy}
            onChange={(e) => setName(filterCommandName(e.target.value))}
            onKeyDown={(e) => {
              if (e.key === "Enter" && name !== "") register(name);
            }}
            className="w-56 rounded-md border border-zinc-300 bg-white px-2.5 py-1.5 font-mono text-sm outline-none focus:border-brand-500 disabled:opacity-60 dark:border-zinc-700 dark:bg-zinc-800"
          />
          <button
            type="button"
            disabled={busy || name === ""}
            onClick={() => register(name)}
            className="rounded-md bg-brand-600 px-4 py-1.5 text-sm font-medium text-white hover:bg-brand-700 disabled:cursor-not-allowed disabled:opacity-40"
          >
            {busy ? "..." : "등록"}
          </button>
        </div>
        {oneClickOffered(status) && (
          <button
            type="button"
            disabled={busy}
            onClick={() => register(defaultCommandName)}
            className="mt-1.5 text-[11px] text-brand-600 hover:underline disabled:cursor-not-allowed disabled:opacity-50 dark:text-brand-400"
          >
            + 'kiv' 한 번에 등록
          </button>
        )}
      </SettingField>

      {notice && (
        <div
          data-testid="cli-notice"
          data-kind={notice.kind}
          className={`rounded-md border px-3 py-2 text-xs whitespace-pre-wrap ${
            notice.kind === "ok"
              ? "border-emerald-300 bg-emerald-50 text-emerald-700 dark:border-emerald-500/40 dark:bg-emerald-500/10 dark:text-emerald-300"
              : "border-red-300 bg-red-50 text-red-700 dark:border-red-500/40 dark:bg-red-500/10 dark:text-red-300"
          }`}
        >
          {notice.text}
        </div>
      )}

      <div className="flex items-center justify-between gap-3 rounded-lg border border-zinc-200 bg-zinc-50 p-3 dark:border-zinc-700 dark:bg-zinc-800/50">
        <div className="min-w-0">
          <div className="text-sm font-medium">Windows 우클릭 메뉴</div>
          <div className="text-[11px] text-zinc-500 dark:text-zinc-400">
            폴더 우클릭 → "kiv로 처리" 서브메뉴 (빠른 압축, 인스타, 웹 최적화, 썸네일) 자동 등록
          </div>
          {menu !== null &&
            (menu ? (
              <div className="mt-0.5 text-[11px] text-emerald-600 dark:text-emerald-400">✓ 등록됨</div>
            ) : (
              <div className="mt-0.5 text-[11px] text-zinc-400">미등록</div>
            ))}
        </div>
        <button
          type="button"
          data-testid="cli-menu-button"
          disabled={busy || !menuAllowed}
          title={menuAllowed ? undefined : menuNeedsToolTitle}
          onClick={switchMenu}
          className={`shrink-0 rounded-md px-3 py-1.5 text-xs font-medium disabled:cursor-not-allowed disabled:opacity-40 ${
            menu === true
              ? "border border-red-300 bg-white text-red-600 hover:bg-red-50 dark:border-red-500/50 dark:bg-zinc-900 dark:text-red-400"
              : "bg-brand-600 text-white hover:bg-brand-700"
          }`}
        >
          {busy ? "..." : menu === true ? "제거" : "등록"}
        </button>
      </div>

      <div className="border-t border-zinc-200 pt-4 dark:border-zinc-800">
        <div className="font-medium">사용 예시</div>
        <pre className="mt-2 overflow-x-auto rounded-md border border-zinc-200 bg-zinc-50 p-3 font-mono text-[11px] leading-relaxed dark:border-zinc-700 dark:bg-zinc-950">
          {usageLines.join("\n")}
        </pre>
      </div>
    </div>
  );
}
