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
