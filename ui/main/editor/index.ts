// The rich-text editor of notes, task notes and day notes.
export { RichEditor, PICK_TITLE, type RichEditorProps } from './RichEditor';
export { windowServices, type EditorServices } from './services';
