// In-app links ("abrir/tarefa/…"): from notifications, from other programs through the
// nuvra:// scheme, and from the launch that started the app.

import { linkHandler } from './registry';
import { TASK_MISSING_TEXT } from './texts';

export interface LinkRoutes {
  taskExists(id: string): boolean;
  /** The page shown now. */
  page(): string;
  showPage(page: 'tasks' | 'settings', section?: string): void;
  openTask(id: string): void;
  showTodo(id: string): void;
  showToast(text: string, tone: 'info' | 'error'): void;
}

export interface Link {
  verb: string;
  target: string;
  id: string;
}

/** The verb, target and identifier of a link, with or without its scheme. */
export function parseLink(link: string): Link {
  const path = link
    .trim()
    .replace(/^nuvra:\/\//i, '')
    .replace(/\/+$/, '');
  const [verb = '', target = '', ...rest] = path.split('/');
  const raw = rest.join('/');
  let id = raw;
  try {
    id = decodeURIComponent(raw);
  } catch {
    // A stray "%" stays as it came.
  }
  return { verb, target, id };
}

/** Opens what a link names; links that open nothing are ignored. */
export function routeLink(link: string, routes: LinkRoutes): void {
  const { verb, target, id } = parseLink(link);
  if (verb !== 'abrir') return;
  const handler = linkHandler(target);
  if (handler) {
    handler(id);
    return;
  }
  switch (target) {
    case 'tarefa':
      if (!id) return;
      if (!routes.taskExists(id)) {
        routes.showToast(TASK_MISSING_TEXT, 'error');
        return;
      }
      if (routes.page() !== 'home' && routes.page() !== 'tasks') routes.showPage('tasks');
      routes.openTask(id);
      return;
    case 'todo':
      if (id) routes.showTodo(id);
      return;
    case 'tarefas':
      routes.showPage('tasks');
      return;
    case 'lembretes':
      routes.showPage('settings', 'reminders');
      return;
  }
}
