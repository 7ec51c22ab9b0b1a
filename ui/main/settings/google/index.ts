import { googleAccount } from '../../../shared/google';
import { useMainStore } from '../../store';
import { createGoogleAccountStore } from './account';
import { googleSection } from './GoogleSection';

export { createGoogleAccountStore, GOOGLE_TEXTS, type GoogleAccountState } from './account';

/** The account of the window's document. */
export const googleAccountStore = createGoogleAccountStore({
  account: googleAccount,
  toast: (text, tone) => useMainStore.getState().showToast(text, tone),
});

export const GoogleSection = googleSection(googleAccountStore);
