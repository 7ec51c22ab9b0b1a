// Test support: a real SQLite (sql.js) behind the browser back end, on a storage in memory.

import initSqlJs, { type SqlJsStatic } from 'sql.js';

import { createBrowserSource } from '../shared/db/browser';

let engine: Promise<SqlJsStatic> | null = null;

export class MemoryStorage {
  items = new Map<string, string>();
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
}

export async function sqlJsSource(storage = new MemoryStorage(), key = 'nuvra.dev.db') {
  const SQL = await (engine ??= initSqlJs());
  return createBrowserSource({ SQL, storage, key });
}
