// Helpers the driver scripts share. A driver runs under node's test runner
// against one compiled module; the test harness passes the fixture project
// file and the generated source in the environment.
import * as fs from 'node:fs';

export interface FixtureFile {
  Name: string;
  Content: string;
  IsEntrypoint: boolean;
  InputSchema?: unknown;
}

export interface FixturePin {
  Alias: string;
  Ref: string;
  Version: string;
  Status: string;
  ModelDescription: string;
  InputSchema?: unknown;
  OutputSchema?: unknown;
}

export interface FixtureEntry {
  key: string;
  value: string;
  status?: string;
  record: {
    Version: string;
    Description?: string;
    Files: FixtureFile[];
    Metadata?: Record<string, unknown>;
    OutputSchema?: unknown;
    ModelConfig?: unknown;
    tools?: FixturePin[];
  };
}

function required(name: string): string {
  const value = process.env[name];
  if (value === undefined || value === '') throw new Error(`${name} is not set; the test harness sets it`);
  return value;
}

// The entries of the fixture project the module was generated from.
export function fixtureEntries(): FixtureEntry[] {
  return (JSON.parse(fs.readFileSync(required('CUECARD_FIXTURE'), 'utf8')) as { entries: FixtureEntry[] }).entries;
}

// The generated TypeScript source.
export function moduleSource(): string {
  return fs.readFileSync(required('CUECARD_MODULE'), 'utf8');
}

// Runs `fn` with console.warn captured; returns its value and the warnings.
export function warned<T>(fn: () => T): { value: T; warnings: string[] } {
  const original = console.warn;
  const warnings: string[] = [];
  console.warn = (...args: unknown[]) => {
    warnings.push(args.map(String).join(' '));
  };
  try {
    return { value: fn(), warnings };
  } finally {
    console.warn = original;
  }
}

// The value as compact JSON with object keys sorted at every level, the way
// tool descriptions embed output schemas.
export function sortedJSON(value: unknown): string {
  return JSON.stringify(sortKeys(value));
}

function sortKeys(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sortKeys);
  if (value !== null && typeof value === 'object') {
    const out: Record<string, unknown> = {};
    for (const key of Object.keys(value).sort()) out[key] = sortKeys((value as Record<string, unknown>)[key]);
    return out;
  }
  return value;
}

// The message JSON.parse gives for a text that is not JSON.
export function parseError(text: string): string {
  try {
    JSON.parse(text);
  } catch (error) {
    return (error as Error).message;
  }
  throw new Error(`${JSON.stringify(text)} is valid JSON`);
}

// The thrown error of `fn`, or a failure when it returns.
export function thrown(fn: () => unknown): unknown {
  try {
    fn();
  } catch (error) {
    return error;
  }
  throw new Error('nothing was thrown');
}
