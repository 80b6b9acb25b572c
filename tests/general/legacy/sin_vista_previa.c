/* Copies an OLE2 compound file leaving out one top-level stream: the fixtures
   script drops the preview picture LibreOffice puts in a .ppt, which would
   make it hundreds of KB. Built and run by make_fixtures.sh only. */
#include <gsf/gsf.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-output-stdio.h>
#include <string.h>
static void copy(GsfInfile* in, GsfOutfile* out, const char* skip){
  int n=gsf_infile_num_children(in);
  for(int i=0;i<n;i++){ const char* name=gsf_infile_name_by_index(in,i); if(skip && !strcmp(name,skip)) continue;
    GsfInput* c=gsf_infile_child_by_index(in,i);
    int dir = GSF_IS_INFILE(c) && gsf_infile_num_children(GSF_INFILE(c))>=0;
    GsfOutput* o=gsf_outfile_new_child(out,name,dir);
    if(dir) copy(GSF_INFILE(c),GSF_OUTFILE(o),NULL);
    else { gsf_off_t sz=gsf_input_size(c); guint8 buf[4096]; while(sz>0){size_t k=sz>4096?4096:sz; gsf_input_read(c,k,buf); gsf_output_write(o,k,buf); sz-=k;} }
    gsf_output_close(o); g_object_unref(o); g_object_unref(c);}
}
int main(int argc,char**argv){ GError* e=NULL; GsfInput* i=gsf_input_stdio_new(argv[1],&e); GsfInfile* in=gsf_infile_msole_new(i,&e);
 GsfOutput* o=gsf_output_stdio_new(argv[2],&e); GsfOutfile* out=gsf_outfile_msole_new(o);
 copy(in,out,argv[3]); gsf_output_close(GSF_OUTPUT(out)); g_object_unref(out); g_object_unref(o); g_object_unref(in); g_object_unref(i); return 0;}
