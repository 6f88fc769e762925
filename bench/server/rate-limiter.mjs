// The rate limiter's cost per check at 10 k and at 1 M windows, in one run:
//   node bench/server/rate-limiter.mjs
// Runs the limiter's own measurement in the server's unit-test binary (built with the server tests;
// MURMELO_BUILD_DIR as for the tests) and prints its figures. The same test also checks that pruning
// keeps the limiter's size bounded; the figures themselves are only printed, never asserted.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { buildDir } from '../../tests/support/server.mjs';

const binary = path.join(buildDir(), 'server', 'murmelo-server-unit-tests');
const output = execFileSync(binary, ['--gtest_filter=RateLimiter.OneCheckCosts*'], { encoding: 'utf8' });
const figures = output.split('\n').find((line) => line.startsWith('rate limiter:'));
if (!figures) throw new Error(`no figures in the output:\n${output}`);
console.log(figures);
