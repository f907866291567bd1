// The file-name section: the naming records its buttons write and the example line. The buttons'
// kinds and policies are the backend's wire names, each list checked against the contract.
import { defaultSuffix } from "../../lib/contract";
import type { ListsExactly } from "../../lib/type-checks";
import type { ConflictPolicy, NamingKind, NamingMode } from "../../lib/types";

type Numbered = Extract<NamingMode, { kind: "numbered" }>;

export const namingButtons = [
  { kind: "keep-original", label: "원본 동일", title: "원본과 동일한 이름. 같은 폴더에 출력 시 덮어쓰기 가능" },
  { kind: "suffix", label: "접미사", title: `원본${defaultSuffix}.jpg 처럼 접미사 추가` },
  { kind: "numbered", label: "일련번호", title: "kiv_001.jpg, kiv_002.jpg 처럼 일련번호" },
] as const satisfies readonly { kind: NamingKind; label: string; title: string }[];
const everyNamingKind: ListsExactly<typeof namingButtons, NamingKind, "kind"> = true;
void everyNamingKind;

/** The whole record a naming button writes. */
export function namingRecord(kind: NamingKind): NamingMode {
  switch (kind) {
    case "keep-original":
      return { kind };
    case "suffix":
      return { kind };
    case "numbered":
      return { kind, prefix: "kiv", start: 1, padding: 3 };
  }
}

/** Replaces one member of a numbered record; other modes are left alone. */
export function setNumberedMember<K extends "prefix" | "start" | "padding">(
  naming: NamingMode,
  key: K,
  value: Numbered[K],
): NamingMode {
  if (naming.kind !== "numbered") return naming;
  return { ...naming, [key]: value };
}

/** "예: " and the first numbered name, which always ends in ".jpg". */
export function namingExample(naming: Numbered): string {
  const digits = String(naming.start).padStart(naming.padding, "0");
  return `예: ${naming.prefix}_${digits}.jpg`;
}

export const conflictButtons = [
  { value: "overwrite", label: "덮어쓰기", title: "기존 파일 덮어쓰기" },
  { value: "skip", label: "건너뜀", title: "이미 있으면 건너뜀" },
  { value: "append-number", label: "번호 추가", title: "(1), (2) 자동 번호" },
] as const satisfies readonly { value: ConflictPolicy; label: string; title: string }[];
const everyConflictPolicy: ListsExactly<typeof conflictButtons, ConflictPolicy> = true;
void everyConflictPolicy;
