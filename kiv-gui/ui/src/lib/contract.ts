// The backend's contract with the UI: its command names and their argument keys, the batch
// events, and the format facts (output format names, listed and written extensions). The build
// writes the module from the backend's and the library's tables; nothing here copies them.
export * from "../../generated/backend-contract";
