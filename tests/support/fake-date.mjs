// Replaces a window's Date with one that reads the time from a fake clock: `new Date()` and
// `Date.now()` give `clock.now`; dates built from a value are left as they are.
export function installFakeDate(window, clock) {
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
