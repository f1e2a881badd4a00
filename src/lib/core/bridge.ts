// The one place that talks to the shell's bridge object. Outside the program
// (plain `vite dev`, tests) there is no bridge and every call fails with a
// clear text instead of hanging.

type Unlisten = () => Promise<void>;

interface BrimwaterBridge {
  readonly label: string;
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
}

export const NO_BRIDGE = 'Brimwater’s shell is not available: this page runs outside the program.';

function bridge(): BrimwaterBridge | undefined {
  const g = globalThis as { __BRIMWATER__?: BrimwaterBridge };
  return g.__BRIMWATER__;
}

export function hasBridge(): boolean {
  return bridge() !== undefined;
}

export function invoke(name: string, args?: Record<string, unknown>): Promise<unknown> {
  const b = bridge();
  if (!b) return Promise.reject(NO_BRIDGE);
  try {
    return b.invoke(name, args ?? {});
  } catch (e) {
    return Promise.reject(e);
  }
}

export async function listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
  const b = bridge();
  if (!b) throw NO_BRIDGE;
  return b.listen(event, handler);
}

export function windowLabel(): string {
  return bridge()?.label ?? 'main';
}
