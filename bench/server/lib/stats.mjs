// Percentiles and formatting for the benchmark tables.
export function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  const index = Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1));
  return sorted[index];
}

export function summarize(latenciesMs, pushes, elapsedMs) {
  const sorted = [...latenciesMs].sort((a, b) => a - b);
  return {
    pushes,
    pushesPerSecond: elapsedMs > 0 ? (pushes / elapsedMs) * 1000 : NaN,
    p50: percentile(sorted, 50),
    p99: percentile(sorted, 99),
    max: sorted[sorted.length - 1] ?? NaN,
  };
}

export const fmt = (n, digits = 1) => (Number.isFinite(n) ? n.toFixed(digits) : '—');

/** For each trigger and receipt list, the delay until that list's first receipt at or after the trigger. */
export function deliveryLatencies(triggers, receiptLists) {
  const latencies = [];
  let missing = 0;
  for (const receipts of receiptLists) {
    let i = 0;
    for (const t of triggers) {
      while (i < receipts.length && receipts[i] < t) i += 1;
      if (i < receipts.length) latencies.push(receipts[i] - t);
      else missing += 1;
    }
  }
  return { latencies, missing };
}
