type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

const heldIn = (answer: unknown, asked: boolean): boolean => {
  const paused = answer && typeof answer === "object" ? (answer as Record<string, unknown>).paused : undefined;
  return typeof paused === "boolean" ? paused : asked;
};

/**
 * The transfers' pause as the player pressed it, with the back-end's brought after it. The page's
 * pause changes only by a press or by a release (its bar or run is gone, a cancel voided it); an
 * answer never changes it. Answers travel apart and may come in any order, so one that leaves
 * the back-end holding other than the page's pause is followed by the page's own again.
 */
export class PauseLine {
  private wanted = false;
  // What the last answer to arrive said the back-end holds.
  private held = false;
  private sent = 0;
  private lastAsked: boolean | null = null;
  private inFlight = 0;
  private pending = new Map<number, Promise<void>>();
  private waiters: Array<() => void> = [];
  private answers = 0;

  constructor(
    private readonly invoke: Invoke,
    private readonly onChange: () => void,
  ) {}

  get paused(): boolean {
    return this.wanted;
  }

  /** Counts the answers come so far; a status read notes it when asked. */
  get answered(): number {
    return this.answers;
  }

  /** Settles once the page's pause is over. */
  unpaused(): Promise<void> {
    if (!this.wanted) return Promise.resolve();
    return new Promise((wake) => this.waiters.push(wake));
  }

  /**
   * The player's Pause or Resume, in force on the page at once. Rejects when the command failed
   * and no later press or release came meanwhile; the page's pause then goes back.
   */
  async press(on: boolean): Promise<void> {
    // The caller draws the press with its bar.
    this.want(on, false);
    const id = this.ask(on);
    try {
      await this.answerOf(id);
    } catch (error) {
      if (id === this.sent && this.wanted === on) this.want(!on);
      throw error;
    }
  }

  /** Ends the page's pause without a press, and lets the back-end's transfers go on. */
  release() {
    this.want(false);
    const mayHold = this.inFlight > 0 ? this.lastAsked !== false : this.held;
    if (mayHold) void this.answerOf(this.ask(false)).catch(() => undefined);
  }

  /**
   * A status read: a pause the back-end does not hold (it holds only the work running when it was
   * pressed, so a step begun after it runs free) is asked for again while
   * `keep` says it matters, and one the back-end holds that the page does not is ended. Reads asked
   * before the last answer came may be older than it and are not acted on.
   */
  observe(paused: boolean, askedAfter: number, keep: boolean) {
    if (this.inFlight > 0 || askedAfter !== this.answered) return;
    this.held = paused;
    if (paused && !this.wanted) this.release();
    else if (!paused && this.wanted && keep) void this.answerOf(this.ask(true)).catch(() => undefined);
  }

  private want(on: boolean, notify = true) {
    if (this.wanted === on) return;
    this.wanted = on;
    if (!on) {
      const waiters = this.waiters;
      this.waiters = [];
      for (const wake of waiters) wake();
    }
    if (notify) this.onChange();
  }

  private ask(on: boolean): number {
    const id = ++this.sent;
    this.lastAsked = on;
    this.inFlight += 1;
    const answer = this.invoke("set_transfer_paused", { paused: on }).then(
      (reply) => {
        this.arrived(id);
        this.held = heldIn(reply, on);
        // An earlier request's answer may have been applied after a later one; a pause nobody
        // shows must go whichever answer says so.
        if (this.held !== this.wanted && (id !== this.sent || this.held)) this.follow();
      },
      (error) => {
        this.arrived(id);
        throw error;
      },
    );
    this.pending.set(id, answer);
    return id;
  }

  private arrived(id: number) {
    this.inFlight -= 1;
    this.answers += 1;
    this.pending.delete(id);
  }

  private follow() {
    void this.answerOf(this.ask(this.wanted)).catch(() => undefined);
  }

  private answerOf(id: number): Promise<void> {
    return this.pending.get(id) ?? Promise.resolve();
  }
}
