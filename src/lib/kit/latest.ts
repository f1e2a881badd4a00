// "Only the latest answer counts": a request takes a turn, and what it reads
// is written only while no later request has taken one.

/** A turn's test: true until the next turn begins. `serial` numbers it. */
export type Turn = (() => boolean) & { readonly serial: number };

export class LatestOnly<K = void> {
  #serial = 0;
  #key: K | undefined;

  /** Starts a turn for `key`; every earlier turn's answers are dropped from now on. */
  begin(key: K): Turn {
    this.#key = key;
    this.#serial++;
    return this.hold();
  }

  /** The running turn, taken without starting one: a later `begin` or `drop` ends it. */
  hold(): Turn {
    const mine = this.#serial;
    return Object.assign(() => this.#serial === mine, { serial: mine });
  }

  /** Ends the running turn, so whatever is outstanding is dropped. */
  drop(): void {
    this.#serial++;
  }

  /** The key of the latest turn. */
  current(): K | undefined {
    return this.#key;
  }
}

export const latestOnly = <K = void>(): LatestOnly<K> => new LatestOnly<K>();
