// Type-level cases of the check that ties the UI's option lists to the backend's wire names
// (ListsExactly, used beside every list). Each case that must fail is marked as an expected
// error, so the type check itself fails the day the check lets such a list through.
import type { ConflictPolicy, Rotation } from "./contract";
import type { ListsExactly } from "./type-checks";

type Values<Names extends readonly string[]> = { readonly [I in keyof Names]: { value: Names[I] } };

// The UI keeps its own order: every name once, in any order, passes.
type InTheUiOrder = Values<["cw90", "cw270", "cw180", "flip-h", "flip-v", "none"]>;
const anyOrder: ListsExactly<InTheUiOrder, Rotation> = true;

// @ts-expect-error a list that leaves out a name of the contract
const missesOne: ListsExactly<Values<["none", "cw90", "cw180", "cw270", "flip-h"]>, Rotation> = true;

// @ts-expect-error a list that holds a name the contract does not have
const addsOne: ListsExactly<[...InTheUiOrder, { value: "cw45" }], Rotation> = true;

// @ts-expect-error a list that spells a name otherwise than the contract
const spellsOneOtherwise: ListsExactly<Values<["overwrite", "skip", "append_number"]>, ConflictPolicy> = true;

// @ts-expect-error the same for a list whose names stand under another key
const otherKeyMissesOne: ListsExactly<[{ kind: "overwrite" }, { kind: "skip" }], ConflictPolicy, "kind"> = true;

void [anyOrder, missesOne, addsOne, spellsOneOtherwise, otherKeyMissesOne];
