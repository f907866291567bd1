// Compile-time checks of the UI's own tables against the backend's contract. Each check is a type
// that is `true` only when it holds, given to a constant set to `true` beside the table it checks,
// so a table that drifts from the contract fails the type check (and with it the UI build).

/** `true` when A and B are the same set of types. */
export type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;

/**
 * `true` when the members `Key` (`value` unless named) of a list's entries are exactly `Names`: a
 * list that leaves a name out, or holds one the contract does not have, makes it `false`.
 */
export type ListsExactly<List extends readonly Record<Key, unknown>[], Names, Key extends PropertyKey = "value"> = Same<
  List[number][Key],
  Names
>;
