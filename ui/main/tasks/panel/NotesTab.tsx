import { taskFolder } from '../../../shared/attachments';
import { RichEditor } from '../../editor';
import { useActions, useDetails } from './context';

/**
 * Whether a note's HTML shows anything: text, or an image, chip or list item. Asked on every
 * keystroke, so it stops at the first sign of content.
 */
export function noteHasContent(html: string): boolean {
  if (/<(?:img|figure|li)\b|class="rt-|>(?:[^<\s&]|&(?!nbsp;))/.test(html)) return true;
  const lead = html.split('<', 1)[0]!.replace(/&nbsp;/g, ' ');
  return /\S/.test(lead);
}

/** The task's own note. The editor is made again when another computer changed the text. */
export function NotesTab({ taskId }: { taskId: string }) {
  const { details } = useActions();
  const loading = useDetails((s) => s.loading);
  const revision = useDetails((s) => s.noteRevision);
  const saveState = useDetails((s) => s.noteSave);
  if (loading) return null;
  return (
    <section className="tp-section tp-notes">
      <RichEditor
        key={`${taskId}:${revision}`}
        initialHtml={details().noteHtml}
        onChange={(html) => details().editNote(html)}
        saveState={saveState}
        attachFolder={taskFolder(taskId)}
        ariaLabel="Nota da tarefa"
      />
    </section>
  );
}
