import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { installFakeBridge, uninstallFakeBridge } from "../../testing/fake-bridge";
import { deferred } from "../../testing/fixtures";
import type { CliStatus } from "../../lib/types";
import { CliIntegrationTab } from "./cli-integration-tab";

afterEach(() => {
  cleanup();
  uninstallFakeBridge();
});

const status = (installed: string[]): CliStatus => ({ installed, bin_dir: "/h/.kiv/bin", on_path: false });
const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));

it("a status answer that arrives after a newer refresh's answer is dropped", async () => {
  const bridge = installFakeBridge();
  const statusAnswers = [deferred<CliStatus>(), deferred<CliStatus>()];
  const menuAnswers = [deferred<boolean>(), deferred<boolean>()];
  let s = 0;
  let m = 0;
  bridge.command("cli_status", () => statusAnswers[s++].promise);
  bridge.command("context_menu_status", () => menuAnswers[m++].promise);
  render(<CliIntegrationTab />);
  await settle();

  const box = screen.getByPlaceholderText("kiv");
  fireEvent.change(box, { target: { value: "kiv" } });
  fireEvent.keyDown(box, { key: "Enter" });
  await settle();
  expect(bridge.argsOf("cli_install")).toEqual([{ name: "kiv" }]);
  expect([s, m]).toEqual([2, 2]);

  // The refresh after the registration answers first; the first showing's answers come late.
  await act(async () => {
    statusAnswers[1].resolve(status(["kiv"]));
    menuAnswers[1].resolve(true);
  });
  expect(screen.getByTitle("kiv 제거")).toBeTruthy();
  expect(screen.getByText("✓ 등록됨")).toBeTruthy();
  await act(async () => {
    statusAnswers[0].resolve(status([]));
    menuAnswers[0].reject(new Error("late failure"));
  });
  expect(screen.getByTitle("kiv 제거")).toBeTruthy();
  expect(screen.queryByText("등록된 명령어가 없습니다")).toBeNull();
  expect(screen.getByText("✓ 등록됨")).toBeTruthy();
});

it("a failed status keeps the tab without names, and a failed menu status reads not registered", async () => {
  const bridge = installFakeBridge();
  bridge.command("cli_status", () => {
    throw new Error("boom");
  });
  bridge.command("context_menu_status", () => {
    throw new Error("boom");
  });
  render(<CliIntegrationTab />);
  await settle();
  expect(screen.getByTestId("cli-bin-dir").textContent).toBe("…");
  expect(screen.getByText("등록된 명령어가 없습니다")).toBeTruthy();
  expect(screen.queryByText("+ 'kiv' 한 번에 등록")).toBeNull();
  expect(screen.getByText("미등록")).toBeTruthy();
  const menuButton = screen.getByTestId("cli-menu-button") as HTMLButtonElement;
  expect([menuButton.disabled, menuButton.title]).toEqual([true, "먼저 'kiv' 명령어를 등록하세요"]);
});
