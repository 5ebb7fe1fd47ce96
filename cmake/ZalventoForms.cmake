# SPDX-License-Identifier: GPL-3.0-or-later
# A source that includes a form's generated header (ui_*.h) is compiled again
# whenever the form changes, in the same build. With Ninja, uic's headers come
# out of the autogen step, which Ninja does not know as their maker: after an
# edit of a form, one build made the header anew but compiled the sources that
# include it only in the next build. Depending on the form itself makes one
# build enough. Such a source stays out of unity batches, so that the
# dependency stays its own and the check of it finds the source's object.
function(zalvento_form_users target form)
  get_filename_component(form_path ${form} ABSOLUTE)
  set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${form_path})
  set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
