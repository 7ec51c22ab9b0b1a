// Recurring tasks in the store: a rule made from a task, its changes, and the generation that
// creates each occurrence some days before its deadline.

import { now } from '../../shared/clock';
import { newId } from '../../shared/db';
import { today } from '../../shared/format';
import type { StoreContext } from './context';
import { addDays } from './days';
import {
  DEFAULT_LEAD_DAYS,
  MAX_PER_RUN,
  clampLeadDays,
  createdCountText,
  creationDay,
  nextDeadline,
  occurrenceId,
  templateFromTask,
} from './recurrence';
import { statusOfKind } from './rules';
import type { MainActions, Recurrence, RecurrenceTemplate } from './types';

type RecurrenceActions = Pick<
  MainActions,
  | 'createRecurrence'
  | 'updateRecurrence'
  | 'setRecurrencePaused'
  | 'setTemplateFromTask'
  | 'stopRecurrence'
  | 'generateRecurring'
>;

const yesterday = () => addDays(today(), -1);
/** Resuming after a long pause walks at most this many deadlines forward. */
const MAX_CATCH_UP_STEPS = 100_000;

export function recurrenceActions({ set, get, data: { exec, query }, write }: StoreContext): RecurrenceActions {
  const readChecklist = async (taskId: string): Promise<RecurrenceTemplate['checklist']> =>
    (
      await query<{ text: string; group_name: string | null }>(
        'SELECT text, group_name FROM checklist_items WHERE task_id = $1 ORDER BY position',
        [taskId],
      )
    ).map((r) => ({ text: String(r.text), group: r.group_name == null ? null : String(r.group_name) }));

  const replace = (id: string, change: (r: Recurrence) => Recurrence) =>
    set((s) => ({ recurrences: s.recurrences.map((r) => (r.id === id ? change(r) : r)) }));

  const setChecklist = (id: string, checklist: RecurrenceTemplate['checklist']) =>
    replace(id, (r) => ({ ...r, template: { ...r.template, checklist } }));

  const writeRule = (r: Recurrence) =>
    write(() =>
      exec('UPDATE recurrences SET rule = $2, lead_days = $3, paused = $4, next_due = $5 WHERE id = $1', [
        r.id,
        JSON.stringify(r.rule),
        r.leadDays,
        r.paused,
        r.nextDue,
      ]),
    );

  /** One occurrence from the template; references to catalogue entries deleted since are dropped. */
  const createOccurrence = (rec: Recurrence, due: string, statusId: string) => {
    const s = get();
    const t = rec.template;
    const known = (list: readonly { id: string }[], id: string | null) =>
      id && list.some((x) => x.id === id) ? id : null;
    const id = occurrenceId(rec.id, due);
    get().createTask(
      {
        title: t.title,
        typeId: known(s.types, t.typeId),
        clientId: known(s.clients, t.clientId),
        projectId: known(s.projects, t.projectId),
        programExe: t.programExe,
        countMode: t.countMode,
        priority: t.priority,
        estimateMin: t.estimateMin,
        tagIds: t.tagIds.filter((tag) => s.tags.some((x) => x.id === tag)),
        dueDate: due,
        dueTime: t.dueTime,
        statusId,
      },
      { id, recurrenceId: rec.id },
    );
    const at = now();
    write(async () => {
      // The template as it is now: a recurrence made a moment ago reads its checklist in
      // the job queued before this one.
      const checklist = get().recurrences.find((r) => r.id === rec.id)?.template.checklist ?? t.checklist;
      for (const [n, item] of checklist.entries())
        await exec(
          'INSERT OR IGNORE INTO checklist_items (id, task_id, text, done, position, created_at, group_name) VALUES ($1, $2, $3, 0, $4, $5, $6)',
          [`${id}-k${n}`, id, item.text, n + 1, at, item.group],
        );
      if (checklist.length && get().tasks.some((x) => x.id === id))
        set((st) => ({ checklistStats: { ...st.checklistStats, [id]: { done: 0, total: checklist.length } } }));
    });
  };

  return {
    createRecurrence(taskId, rule, leadDays = DEFAULT_LEAD_DAYS) {
      const task = get().tasks.find((t) => t.id === taskId);
      if (!task) return null;
      const first = task.dueDate ?? nextDeadline(rule, yesterday());
      const rec: Recurrence = {
        id: newId(),
        rule,
        template: templateFromTask(task),
        nextDue: nextDeadline(rule, first),
        leadDays: clampLeadDays(leadDays),
        paused: false,
        createdAt: now(),
      };
      set((s) => ({ recurrences: [...s.recurrences, rec] }));
      write(async () => {
        const checklist = await readChecklist(taskId);
        await exec(
          'INSERT INTO recurrences (id, rule, template, next_due, lead_days, paused, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7)',
          [
            rec.id,
            JSON.stringify(rec.rule),
            JSON.stringify({ ...rec.template, checklist }),
            rec.nextDue,
            rec.leadDays,
            rec.paused,
            rec.createdAt,
          ],
        );
        setChecklist(rec.id, checklist);
      });
      get().patchTask(taskId, { dueDate: first });
      set((s) => ({ tasks: s.tasks.map((t) => (t.id === taskId ? { ...t, recurrenceId: rec.id } : t)) }));
      write(() => exec('UPDATE tasks SET recurrence_id = $2 WHERE id = $1', [taskId, rec.id]));
      get().generateRecurring();
      get().showToast('A tarefa agora se repete');
      return rec.id;
    },

    updateRecurrence(id, change) {
      const s = get();
      const old = s.recurrences.find((r) => r.id === id);
      if (!old) return;
      const rec = { ...old };
      if (change.leadDays !== undefined) rec.leadDays = clampLeadDays(change.leadDays);
      if (change.rule) {
        rec.rule = change.rule;
        let latest: string | null = null;
        for (const t of s.tasks)
          if (t.recurrenceId === id && t.dueDate && (!latest || t.dueDate > latest)) latest = t.dueDate;
        rec.nextDue = nextDeadline(change.rule, latest ?? yesterday());
      }
      replace(id, () => rec);
      writeRule(rec);
      get().generateRecurring();
    },

    setRecurrencePaused(id, paused) {
      const old = get().recurrences.find((r) => r.id === id);
      if (!old || old.paused === paused) return;
      const rec = { ...old, paused };
      if (!paused) {
        // Deadlines missed while paused are skipped, not created all at once.
        const day = today();
        for (let i = 0; rec.nextDue < day && i < MAX_CATCH_UP_STEPS; i++)
          rec.nextDue = nextDeadline(rec.rule, rec.nextDue);
      }
      replace(id, () => rec);
      writeRule(rec);
      get().generateRecurring();
    },

    setTemplateFromTask(taskId) {
      const task = get().tasks.find((t) => t.id === taskId);
      const rec = get().recurrences.find((r) => r.id === task?.recurrenceId);
      if (!task || !rec) return;
      replace(rec.id, (r) => ({ ...r, template: templateFromTask(task, r.template.checklist) }));
      write(async () => {
        const checklist = await readChecklist(taskId);
        const current = get().recurrences.find((r) => r.id === rec.id);
        const template = { ...(current?.template ?? templateFromTask(task)), checklist };
        await exec('UPDATE recurrences SET template = $2 WHERE id = $1', [rec.id, JSON.stringify(template)]);
        setChecklist(rec.id, checklist);
      });
      get().showToast('Modelo atualizado com esta tarefa');
    },

    stopRecurrence(id) {
      if (!get().recurrences.some((r) => r.id === id)) return;
      set((s) => ({
        recurrences: s.recurrences.filter((r) => r.id !== id),
        tasks: s.tasks.map((t) => (t.recurrenceId === id ? { ...t, recurrenceId: null } : t)),
      }));
      write(async () => {
        await exec('UPDATE tasks SET recurrence_id = NULL WHERE recurrence_id = $1', [id]);
        await exec('DELETE FROM recurrences WHERE id = $1', [id]);
      });
    },

    generateRecurring() {
      const s = get();
      const target = statusOfKind(s.statuses, 'todo') ?? s.statuses[0];
      if (!target) return 0;
      const day = today();
      let created = 0;
      for (const rec of s.recurrences) {
        if (rec.paused) continue;
        let due = rec.nextDue;
        for (let i = 0; i < MAX_PER_RUN; i++) {
          if (creationDay(due, rec.leadDays) > day) break;
          if (!get().tasks.some((t) => t.recurrenceId === rec.id && t.dueDate === due)) {
            createOccurrence(rec, due, target.id);
            created++;
          }
          due = nextDeadline(rec.rule, due);
        }
        if (due !== rec.nextDue) {
          replace(rec.id, (r) => ({ ...r, nextDue: due }));
          write(() => exec('UPDATE recurrences SET next_due = $2 WHERE id = $1', [rec.id, due]));
        }
      }
      if (created) get().showToast(createdCountText(created));
      return created;
    },
  };
}
