// The two-tone chime at the end of a batch, through Web Audio. It never fails loudly: without an
// audio device or interface the batch simply ends in silence.

type AudioContextClass = typeof AudioContext;

function audioContextClass(): AudioContextClass | undefined {
  const w = window as unknown as { AudioContext?: AudioContextClass; webkitAudioContext?: AudioContextClass };
  return w.AudioContext ?? w.webkitAudioContext;
}

function tone(ctx: AudioContext, frequency: number, start: number): OscillatorNode {
  const osc = ctx.createOscillator();
  const gain = ctx.createGain();
  osc.type = "sine";
  osc.frequency.setValueAtTime(frequency, start);
  gain.gain.setValueAtTime(0.0001, start);
  gain.gain.exponentialRampToValueAtTime(0.18, start + 0.015);
  gain.gain.exponentialRampToValueAtTime(0.0001, start + 0.35);
  osc.connect(gain);
  gain.connect(ctx.destination);
  osc.start(start);
  osc.stop(start + 0.36);
  return osc;
}

/** Plays 988 Hz, then 1318 Hz 0.12 s later, in a fresh context that is closed once they end. */
export function playDoneChime(): void {
  try {
    const Ctx = audioContextClass();
    if (!Ctx) return;
    const ctx = new Ctx();
    // The chime follows a batch, not a click: the context may start suspended.
    if (ctx.state === "suspended") ctx.resume().catch(() => {});
    const t = ctx.currentTime;
    tone(ctx, 988, t);
    const last = tone(ctx, 1318, t + 0.12);
    last.onended = () => {
      ctx.close().catch(() => {});
    };
  } catch {
    // No audio for this chime.
  }
}
