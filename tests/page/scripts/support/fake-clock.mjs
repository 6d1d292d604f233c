// A fake clock for a jsdom window: timers, intervals and Date move only when a test advances it.
// Timers due at the same moment run in the order in which they were scheduled.
export class FakeClock {
  constructor(start = Date.UTC(2026, 11, 14, 9, 0, 0)) {
    this.now = start;
    this.timers = new Map();
    this.nextId = 1;
    this.sequence = 0;
  }

  install(window) {
    const clock = this;
    window.setTimeout = (fn, delay = 0, ...args) => clock.schedule(fn, delay, args, false);
    window.setInterval = (fn, delay = 0, ...args) => clock.schedule(fn, delay, args, true);
    window.clearTimeout = (id) => clock.timers.delete(id);
    window.clearInterval = (id) => clock.timers.delete(id);
    const RealDate = window.Date;
    class FakeDate extends RealDate {
      constructor(...args) {
        if (args.length === 0) super(clock.now);
        else super(...args);
      }
      static now() {
        return clock.now;
      }
    }
    window.Date = FakeDate;
  }

  schedule(fn, delay, args, repeat) {
    const id = this.nextId++;
    const period = Math.max(0, Number(delay) || 0);
    this.timers.set(id, { fn, args, period, repeat, due: this.now + period, seq: this.sequence++ });
    return id;
  }

  /** Number of timers still pending. */
  get pending() {
    return this.timers.size;
  }

  /** Moves the clock forward by ms, running every timer that falls due on the way. */
  tick(ms) {
    const end = this.now + ms;
    for (;;) {
      let nextId = null;
      let next = null;
      for (const [id, timer] of this.timers) {
        if (timer.due > end) continue;
        if (next === null || timer.due < next.due || (timer.due === next.due && timer.seq < next.seq)) {
          next = timer;
          nextId = id;
        }
      }
      if (next === null) break;
      this.now = next.due;
      if (next.repeat) {
        next.due += Math.max(1, next.period);
        next.seq = this.sequence++;
      } else {
        this.timers.delete(nextId);
      }
      next.fn(...next.args);
    }
    this.now = end;
  }
}
