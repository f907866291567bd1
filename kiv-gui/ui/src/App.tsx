// The root component. The working screens mount here; until then it shows the product name and
// the core's answer to a ping, so a running program shows that the bridge is alive.
import { useEffect, useState } from "react";
import { invoke } from "./lib/bridge";

interface PingReply {
  version: string;
  greeting: string;
}

export default function App() {
  const [ping, setPing] = useState<PingReply | null>(null);
  useEffect(() => {
    invoke<PingReply>("ping_core").then(setPing, (err: unknown) => console.error("[Corvela]", err));
  }, []);
  return (
    <main className="flex h-full flex-col items-center justify-center gap-2">
      <h1 className="text-2xl font-semibold text-app-text">Corvela</h1>
      <p className="text-sm text-app-text-muted" data-testid="ping">
        {ping ? `${ping.greeting} · ${ping.version}` : "…"}
      </p>
    </main>
  );
}
