// The window's reminders: the engine on the window's stores, driven by the shell's samples so
// that it keeps time while the window sits hidden in the tray, and the link router fed by
// notifications, second launches and the launch link.

import { invoke, isDesktop, listen } from '../../shared/bridge';
import { dataLayer } from '../../shared/db';
import { startOnce } from '../startup/startup';
import { dueClock, endOfDay, useMainStore } from '../store';
import { showTodo, useTodoStore } from '../todos/window';
import { createReminderEngine, type ReminderEngine } from './engine';
import { routeLink, type LinkRoutes } from './links';
import { registerReminderSource, reminderSources } from './registry';
import { taskReminderItems, todoReminderItems } from './sources';
import { TEST_NOTIFICATION, type Notice } from './texts';

// A page timer as well as the shell's samples: the browser test mode has only the timer, and
// the desktop's timer is slowed down while the window is hidden.
const HEARTBEAT_MS = 1_000;

const main = () => useMainStore.getState();

async function send(notice: Notice): Promise<void> {
  if (isDesktop()) {
    await invoke('notify_show', { title: notice.title, body: notice.body, link: notice.link });
    return;
  }
  main().showToast(`${notice.title} — ${notice.body}`, 'info', { label: 'Abrir', run: () => openLink(notice.link) });
}

const routes: LinkRoutes = {
  taskExists: (id) => main().tasks.some((t) => t.id === id),
  page: () => main().page,
  showPage: (page, section) => main().setPage(page, section),
  openTask: (id) => main().openTask(id),
  showTodo,
  showToast: (text, tone) => main().showToast(text, tone),
};

let linksReady = false;
const waitingLinks: string[] = [];

/** Opens an in-app link; before the stores are loaded it waits for them. */
export function openLink(link: string): void {
  if (!linksReady) {
    waitingLinks.push(link);
    return;
  }
  try {
    routeLink(link, routes);
  } catch (e) {
    console.error('Ao abrir o link:', link, e);
  }
}

/** "Mostrar lembrete de teste". */
export const sendTestNotification = (): Promise<void> => send(TEST_NOTIFICATION);

/** Whether the system lets the app show notifications: "ok", or what blocks them. */
export async function notificationStatus(): Promise<string> {
  if (!isDesktop()) return 'ok';
  try {
    return await invoke('notify_status');
  } catch {
    return 'ok';
  }
}

let engine: ReminderEngine | null = null;

/** Call once, after the to-dos and the calendar were started. */
export function startReminders(): void {
  if (engine) return;
  registerReminderSource(() => {
    const s = main();
    return taskReminderItems({ ...s, endOfDay: endOfDay(s.settings) });
  });
  registerReminderSource(() => todoReminderItems(useTodoStore.getState().todos));
  const live = createReminderEngine({
    data: dataLayer,
    sources: reminderSources,
    settings: () => main().settings,
    setSetting: (key, value) => main().setSetting(key, value),
    ready: () => main().ready && useTodoStore.getState().loaded,
    endOfDay: () => dueClock(endOfDay(main().settings)) ?? '18:00',
    send,
  });
  engine = live;

  if (isDesktop()) {
    void listen('open-link', (link) => openLink(String(link)));
    void listen('focus-tick', () => live.tick());
    void listen('system-wake', () => live.wake());
  }
  setInterval(() => live.tick(), HEARTBEAT_MS);

  const whenLoaded = () => {
    // Every store's load, not only the main one: a link to an event needs the calendar.
    void startOnce().then(async () => {
      await live.start();
      linksReady = true;
      if (isDesktop()) {
        try {
          const link = await invoke('take_launch_link');
          if (link) waitingLinks.push(link);
        } catch (e) {
          console.error('Ao ler o link de abertura:', e);
        }
      }
      for (const link of waitingLinks.splice(0)) openLink(link);
    });
  };
  if (main().ready) whenLoaded();
  else {
    const stop = useMainStore.subscribe((s) => {
      if (!s.ready) return;
      stop();
      whenLoaded();
    });
  }
}
